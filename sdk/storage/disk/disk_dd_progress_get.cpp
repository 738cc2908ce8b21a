/*
 * Reports how far a disk copy has come, from a progress file in /tmp named after the device:
 * "/dev/sda" leads to "/tmp/kivodd.sda". The outputs are written only when both numbers could be
 * read.
 */
#include <cerrno>
#include <cstdio>
#include <string>

#include "../util/internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_disk.h"

extern "C" int KIVODiskDDProgressGet(const char *szDevPath, unsigned long long *pullDoneMB,
                                     unsigned long long *pullTotalMB)
{
    if (!szDevPath || !pullDoneMB || !pullTotalMB)
        return -1;
    char szFile[64];
    const std::string name(kivo::storage::BaseName(szDevPath));
    const int n = std::snprintf(szFile, sizeof szFile, "/tmp/kivodd.%s", name.c_str());
    // A name cut to fit could belong to another device's file, so it is refused.
    if (n < 0 || n >= static_cast<int>(sizeof szFile) || name.empty())
        return -1;
    kivo::UniqueFile f(std::fopen(szFile, "r"));
    if (!f)
        return errno == ENOENT ? 0 : -1;  // no progress written yet
    unsigned long long done = 0, total = 0;
    // The shift by 20 turns bytes into whole MiB, rounding down: 5767168 gives 5.
    if (std::fscanf(f.get(), "%llu/%llu\n", &done, &total) != 2)
        return -1;
    *pullDoneMB = done >> 20;
    *pullTotalMB = total >> 20;
    return 0;
}

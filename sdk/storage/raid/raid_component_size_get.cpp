/*
 * Reads the per-member size of an open md device from sysfs and returns it in 512-byte sectors, or
 * 0 on failure.
 */
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "kivo_cxx/raii.h"
#include "kivo_raid.h"

extern "C" unsigned long long KIVORaidComponentSizeGet(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return 0;
    // Minor 128 under the mdp major means md_d2, under another major md128.
    const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
    char szPath[64];
    // A partitionable array owns 64 minors.
    if (static_cast<int>(maj) == KIVORaidMdpMajorGet())
        std::snprintf(szPath, sizeof szPath, "/sys/block/md_d%u/md/component_size", min / 64);
    else
        std::snprintf(szPath, sizeof szPath, "/sys/block/md%u/md/component_size", min);
    kivo::UniqueFile f(std::fopen(szPath, "r"));
    if (!f)
        return 0;
    char buf[51];
    const size_t n = std::fread(buf, 1, 50, f.get());
    // A full buffer may hold a cut-off number, so it counts as a failure.
    if (n == 0 || n == 50)
        return 0;
    buf[n] = '\0';
    // sysfs counts in KiB: 1000 there returns 2000 sectors.
    return std::strtoull(buf, nullptr, 10) * 2;
}

/*
 * Reads how far formatting of a device has got, from a progress file in /tmp whose name comes from
 * the device path.
 */
#include <cerrno>
#include <cstdio>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

extern "C" int KIVOFSMkfsStatusGet(const char *szDevPath, unsigned long long *pullDone, unsigned long long *pullTotal)
{
    if (!szDevPath || !pullDone || !pullTotal) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // /dev/vg1/volume_1 is looked up as /tmp/mkfs.progress.vg1.volume_1.
    const std::string file = "/tmp/mkfs.progress." + kivo::storage::DeviceToken(szDevPath);
    kivo::UniqueFile f(std::fopen(file.c_str(), "r"));
    if (!f) {
        KVLIBC_ERR_SET(errno == ENOENT ? ERR_NO_SUCH_FILE : ERR_OPEN_FAILED);
        KIVO_LOG(LOG_DEBUG, "Failed to open file: %s , errno : %m", file.c_str());
        return -1;
    }
    // Starts empty so the log below has a string to print when the file holds no line.
    char line[64] = "";
    unsigned long done = 0, total = 0;
    // A line such as 120/480 gives done 120 and total 480; the caller's values are written after
    // both parse, so a failure leaves them as they were.
    if (!std::fgets(line, sizeof line, f.get()) || std::sscanf(line, "%lu/%lu", &done, &total) != 2) {
        KVLIBC_ERR_SET(ERR_KILL_FAILED);
        KIVO_LOG(LOG_ERR, "Failed to sscanf '%s' from file: %s , errno : %m", line, file.c_str());
        return -1;
    }
    *pullDone = done;
    *pullTotal = total;
    return 0;
}

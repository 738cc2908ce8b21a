#include <cstdio>
#include <string_view>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_partition.h"
#include "kvlib_error.h"

using namespace kivo::storage;

extern "C" unsigned long long RCPartitionConfigs(int iPartNum, const char *szDisk,
                                                 unsigned long long *pullStart, int *pType)
{
    constexpr unsigned long long kFail = ~0ULL;
    if (iPartNum <= 0 || !szDisk) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return kFail;
    }
    std::string_view disk(szDisk);
    if (StartsWith(disk, "/dev/"))
        disk.remove_prefix(5);
    // The name goes into a shell command line: only plain device names, and
    // never one the command buffer would cut into another device's name.
    if (!IsPlainDeviceName(disk)) {
        KIVO_LOG(LOG_ERR, "refused disk name [%s]", szDisk);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return kFail;
    }
    char szCmd[64];
    const int n = std::snprintf(szCmd, sizeof szCmd, "/sbin/sfdisk -l -uS -N%d /dev/%.*s 2>/dev/null",
                                iPartNum, static_cast<int>(disk.size()), disk.data());
    if (n < 0 || n >= static_cast<int>(sizeof szCmd)) {
        KIVO_LOG(LOG_ERR, "disk name too long [%s]", szDisk);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return kFail;
    }
    kivo::UniquePipe p(popen(szCmd, "r"));
    if (!p) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return kFail;
    }
    char szLine[256] = "";
    if (!std::fgets(szLine, sizeof szLine, p.get())) {
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return kFail;
    }
    // Drain the rest so the tool is not killed by a broken pipe.
    for (char skip[256]; std::fgets(skip, sizeof skip, p.get());) {
    }
    unsigned long long start = 0, size = 0;
    int type = 0;
    if (!ParseSfdiskLine(szLine, &start, &size, &type)) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return kFail;
    }
    if (pullStart)
        *pullStart = start;
    if (pType)
        *pType = type;
    return size;
}

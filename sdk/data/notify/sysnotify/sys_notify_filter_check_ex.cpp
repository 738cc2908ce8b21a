/*
 * Returns 1 when the value stored for a tag in a filter file contains the channel name, and 0 for
 * null arguments or a tag without a value.
 */
#include <cstring>
#include <sys/stat.h>

#include "../internal.h"
#include "kvlib_exec.h"
#include "kivo_notify.h"

extern "C" int KIVOSysNotifyFilterCheckEx(const char *szTag, const char *szChannel,
                                          const char *szFilterFile)
{
    using namespace kivo::notify;
    if (!szTag || !szChannel || !szFilterFile)
        return 0;
    struct stat st;
    // Only the default file, when it cannot be found, has the sync tool run before the read.
    if (std::strcmp(szFilterFile, SZF_NOTIFY_FILTER) == 0 && ::stat(szFilterFile, &st) != 0)
        KVLIBCExec(SZF_NOTIFY_UTILS, "--sync_setting", nullptr, nullptr, nullptr);
    std::string value;
    if (ReadSetting(szFilterFile, szTag, value, 4096) <= 0)
        return 0;
    return value.find(szChannel) != std::string::npos ? 1 : 0;
}

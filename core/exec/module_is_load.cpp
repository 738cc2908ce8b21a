/*
 * Tells from /sys/module whether a kernel module is present: 1 for a directory there, 0 when there
 * is no such entry, -1 with an error recorded otherwise.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "kvlib_error.h"
#include "kvlib_exec.h"

extern "C" int KVLIBCModuleIsLoad(const char *szModule)
{
    // A module name is one path part: "x/../.." must not test other folders.
    if (!szModule || !*szModule || std::strchr(szModule, '/') || !std::strcmp(szModule, ".") ||
        !std::strcmp(szModule, "..")) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char path[4096];
    // A name cut short here is still too long for one path part, so stat fails and the answer is
    // 0.
    std::snprintf(path, sizeof path, "/sys/module/%s", szModule);
    struct stat st;
    if (::stat(path, &st) != 0) {
        if (errno == ENOENT || errno == ENAMETOOLONG)
            return 0;
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        KVLIBC_ERR_SET(ERR_NOT_A_DIRECTORY);
        return -1;
    }
    return 1;
}

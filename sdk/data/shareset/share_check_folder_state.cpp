/*
 * Returns 1 for a directory, links followed, 0 when nothing or something else is there, and -1 for
 * a bad path, "/" included, or another stat error.
 */
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOShareCheckFolderState(const char *szPath)
{
    if (!szPath || std::strlen(szPath) <= 1 || szPath[0] != '/') {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct stat st;
    if (::stat(szPath, &st) != 0)
        return errno == ENOENT ? 0 : -1;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

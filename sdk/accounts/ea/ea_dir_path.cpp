/*
 * Builds the path of the side directory that belongs to a file: SZ_EA_DIR in the file's folder,
 * followed by the file's own name unless bFlat is set. For "/a/b" that is "/a/", SZ_EA_DIR and
 * "/b", or the same without "/b".
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int EADirPath(int bFlat, const char *szPath, char *szOut, int cbOut)
{
    // The side paths reach mv, rm and the ACL tool as arguments: a path that
    // would begin with '-' there is refused.
    if (!szPath || !*szPath || *szPath == '-' || !szOut) {
        errno = ENOENT;
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const size_t n = std::strlen(szPath);
    // The length is tested against the buffer and against 4095, so a path of more than 4088
    // characters is refused however large the buffer is.
    if (cbOut < 0 || n + 7 > static_cast<size_t>(cbOut) || n + 7 > 4095) {
        errno = ENAMETOOLONG;
        KVLIBC_ERR_SET(ERR_PATH_TOO_LONG);
        return -1;
    }
    std::string_view p(szPath, n);
    if (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    const size_t slash = p.rfind('/');
    // The folder part keeps its slash and is empty for a bare name, so SZ_EA_DIR can be appended
    // in both cases.
    const std::string_view dir = slash == std::string_view::npos ? std::string_view() : p.substr(0, slash + 1);
    const std::string_view base = slash == std::string_view::npos ? p : p.substr(slash + 1);
    std::string out = std::string(dir) + SZ_EA_DIR;
    if (!bFlat)
        out += "/" + std::string(base);
    std::snprintf(szOut, static_cast<size_t>(cbOut), "%s", out.c_str());
    return 0;
}

/*
 * Finds an unused name beside szPath by putting a number from 1 to 98 before the extension and
 * probing each with lstat. Nothing is created, so the name left in szOut is only known to be free
 * at the moment of the check.
 */
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "kivo_copy.h"
#include "kvlib_error.h"

extern "C" int KIVOFileCopyGetFreeName(const char *szPath, char *szOut, int cbOut)
{
    if (!szPath || !szOut || cbOut <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::string stem, ext;
    bool split = false;
    try {
        stem = szPath;
        const size_t base = stem.rfind('/') == std::string::npos ? 0 : stem.rfind('/') + 1;
        // The last dot of the whole path, so it may sit in a folder's name: /a.b/file is not
        // split, while /d/a.tar.gz gives "/d/a.tar (1).gz".
        const size_t dot = stem.rfind('.');
        // ".profile" is a name, not an extension.
        if (dot != std::string::npos && dot > base) {
            ext = stem.substr(dot + 1);
            stem.resize(dot);
            split = true;
        }
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (int n = 1; n <= 98; ++n) {
        const int len = split ? std::snprintf(szOut, static_cast<size_t>(cbOut), "%s (%d).%s", stem.c_str(), n,
                                              ext.c_str())
                              : std::snprintf(szOut, static_cast<size_t>(cbOut), "%s (%d)", stem.c_str(), n);
        if (len < 0 || len >= cbOut) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
        struct stat st;
        // A dangling link counts as taken, and so does a name that lstat cannot examine for
        // another reason.
        if (lstat(szOut, &st) != 0 && errno == ENOENT)
            return 0;
    }
    return -1;
}

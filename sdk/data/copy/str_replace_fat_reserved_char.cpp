/*
 * Replaces the characters FAT reserves, and CR and LF, with '-' in the last component of an
 * absolute path. The folders before it stay as they are: /a:b/c?d becomes /a:b/c-d.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "kivo_copy.h"
#include "kvlib_error.h"

extern "C" int KIVOStrReplaceFatReservedChar(const char *szAbsPath, char *szOut, int cbOut)
{
    if (!szAbsPath || !szOut || cbOut <= 0 || szAbsPath[0] != '/' || std::strcmp(szAbsPath, "/") == 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        const std::string path(szAbsPath);
        const size_t slash = path.rfind('/');
        std::string base = path.substr(slash + 1);
        // strchr also matches the terminating null, hence the extra test on c.
        for (char &c : base)
            if (std::strchr("\n\r\"*:<>?\\|", c) && c)
                c = '-';
        const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
        // The root's own slash is dropped, so /x? gives /x- and not //x-.
        std::snprintf(szOut, static_cast<size_t>(cbOut), "%s/%s", dir == "/" ? "" : dir.c_str(), base.c_str());
        return 0;
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}

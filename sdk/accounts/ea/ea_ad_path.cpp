/*
 * Builds the path of a file's "._" companion in the same folder, so "/a/b" becomes "/a/._b" and a
 * bare "b" becomes "._b".
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int EAADPath(const char *szPath, char *szOut, int cbOut)
{
    if (!szPath || !szOut || cbOut <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::string p(szPath);
    // One trailing slash is dropped, so "/a/dir/" gives "/a/._dir"; a lone "/" is kept.
    if (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    // The prefix adds two characters: a name of 253 grows to 255, the usual limit for one name,
    // and 254 would pass it.
    if (base.size() >= 254) {
        errno = ENAMETOOLONG;
        KVLIBC_ERR_SET(ERR_PATH_TOO_LONG);
        return -1;
    }
    const std::string out = slash == std::string::npos ? "._" + p : p.substr(0, slash) + "/._" + base;
    std::snprintf(szOut, static_cast<size_t>(cbOut), "%s", out.c_str());
    return 0;
}

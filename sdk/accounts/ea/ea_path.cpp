/*
 * Builds the path of one kind of side data for a file. Type 1 gives the flat form, the file's
 * name, '@' and the kind inside the side directory; other types give the older form, the kind as a
 * file in a folder of the file's own name. EADirPath supplies the directory in both.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int EAPath(int type, const char *szPath, const char *szKind, char *szOut, int cbOut)
{
    if (!szPath || !szKind || !szOut) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const size_t need = std::strlen(szPath) + std::strlen(szKind) + 8;
    if (cbOut < 0 || need > static_cast<size_t>(cbOut) || need > 4096) {
        errno = ENAMETOOLONG;
        KVLIBC_ERR_SET(ERR_PATH_TOO_LONG);
        return -1;
    }
    char dir[4096];
    if (EADirPath(type == 1 ? 1 : 0, szPath, dir, sizeof dir) != 0)
        return -1;
    if (type != 1) {
        std::snprintf(szOut, static_cast<size_t>(cbOut), "%s/%s", dir, szKind);
        return 0;
    }
    std::string base(szPath);
    // The slash is dropped as in EADirPath; otherwise the name after the last slash would be
    // empty.
    if (base.size() > 1 && base.back() == '/')
        base.pop_back();
    base = base.substr(base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1);
    EAIShortenName(base.data());
    // EAIShortenName works on the raw characters, which does not change the string's own length;
    // this sets it to the new terminator.
    base.resize(std::strlen(base.c_str()));
    std::snprintf(szOut, static_cast<size_t>(cbOut), "%s/%s@%s", dir, base.c_str(), szKind);
    return 0;
}

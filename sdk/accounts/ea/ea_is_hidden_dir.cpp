/*
 * Answers 1 if a name or absolute path ends in one of the hidden folders, 0 if not, and -1 for
 * null or a path of slashes alone. Case is ignored.
 */
#include <cstring>
#include <string>
#include <strings.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOEAIsHiddenDir(const char *szNameOrPath)
{
    if (!szNameOrPath)
        return -1;
    std::string name = szNameOrPath;
    // "/a/@tmp//" is cut down to "@tmp". A relative path such as "a/@tmp" is compared as it stands
    // and gives 0.
    if (name[0] == '/') {
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        name = name.substr(name.rfind('/') + 1);
        if (name.empty()) {
            KVLIBC_ERR_SET(0x9A00);
            return -1;
        }
    }
    // A cheap way out for ordinary names; a hidden name beginning with another character would not
    // be found below.
    if (name[0] != '@' && name[0] != '.')
        return 0;
    for (const char *hidden : {SZ_EA_DIR, "@tmp", ".KivoteraWorkingDirectory"})
        if (strcasecmp(name.c_str(), hidden) == 0)
            return 1;
    return 0;
}

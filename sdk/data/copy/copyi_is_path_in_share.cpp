/*
 * Tells from the text alone whether a path under the /volume prefix has at least three components:
 * /volume1/share/a gives 1, /volume1/share gives 0.
 */
#include <cstring>

#include "kivo_copy.h"

extern "C" int COPYIIsPathInShare(const char *szPath)
{
    if (!szPath || std::strncmp(szPath, "/volume", 7) != 0)
        return 0;
    int parts = 0;
    for (const char *p = szPath; *p;) {
        while (*p == '/')
            ++p;
        if (!*p)
            break;
        ++parts;
        while (*p && *p != '/')
            ++p;
    }
    return parts >= 3;
}

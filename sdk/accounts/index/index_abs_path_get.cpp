#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "internal.h"

extern "C" const char *KIVOIndexAbsPathGet(const char *szPath, char *szBuf, int cbBuf)
{
    if (!szPath || !*szPath || !szBuf || cbBuf <= 0)
        return nullptr;
    if (szPath[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return nullptr;
        // Only a leading "./" goes: ".hidden/x" is a name of its own.
        const char *rel = std::strncmp(szPath, "./", 2) == 0 ? szPath + 2 : szPath;
        std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s/%s", cwd, rel);
        return szBuf;
    }
    if (std::strncmp(szPath, "/var/services/homes/", 20) == 0) {
        char real[PATH_MAX];
        std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", realpath(szPath, real) ? real : szPath);
        return szBuf;
    }
    return szPath;
}

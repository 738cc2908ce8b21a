#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "internal.h"

namespace {

// The whole form in buf, or nothing: a path cut to the buffer names another file.
const char *Whole(char *szBuf, int cbBuf, int cbWritten)
{
    return cbWritten >= 0 && cbWritten < cbBuf ? szBuf : nullptr;
}

}  // namespace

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
        return Whole(szBuf, cbBuf, std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s/%s", cwd, rel));
    }
    if (std::strncmp(szPath, "/var/services/homes/", 20) == 0) {
        char real[PATH_MAX];
        const char *resolved = realpath(szPath, real) ? real : szPath;
        return Whole(szBuf, cbBuf, std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", resolved));
    }
    return szPath;
}

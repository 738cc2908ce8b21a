/*
 * Makes service folders and brings volume paths into a form in which two spellings compare equal.
 */
#include <climits>
#include <cstdlib>

#include "internal.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

namespace kivo::servicelink {

int PrepareServiceDir(const char *szPath)
{
    return KIVOFSMkdirP(szPath, nullptr, 1, 1024, 100, 0755);
}

std::string CanonicalPath(const char *szPath)
{
    char real[PATH_MAX];
    // realpath fails on a missing path, which is then only tidied as text.
    if (szPath && realpath(szPath, real))
        return real;
    std::string out;
    // Missing: fold the repeated and trailing slashes at least.
    for (const char *p = szPath ? szPath : ""; *p; ++p)
        if (*p != '/' || out.empty() || out.back() != '/')
            out += *p;
    // "/volume1//" ends as "/volume1", while "/" keeps its only slash.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

}  // namespace kivo::servicelink

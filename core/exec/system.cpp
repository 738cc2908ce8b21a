/*
 * Hands a command line to the shell and returns the raw wait status, not an exit code.
 */
#include <cstdlib>

#include "kvlib_exec.h"

extern "C" int KVLIBCSystem(const char *szCmd)
{
    if (!szCmd)
        return 0;
    return std::system(szCmd);
}

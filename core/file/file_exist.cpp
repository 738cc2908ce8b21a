/*
 * Answers 1 for regular files only, links followed; folders and devices give 0.
 */
#include "internal.h"

extern "C" int KVLIBCFileExist(const char *szPath)
{
    struct stat st;
    return szPath && stat(szPath, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

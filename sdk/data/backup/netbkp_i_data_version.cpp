/*
 * Turns a set's version text into a number; null gives 1.
 */
#include <cstring>

#include "kivo_backup.h"

extern "C" int KIVONetBkpIDataVersion(const char *szText)
{
    return szText && std::strcmp(szText, "qel_3_1") == 0 ? 2 : 1;
}

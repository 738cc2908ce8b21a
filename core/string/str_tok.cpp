/*
 * Splits at any character of szDelim and drops empty fields, returning the number pushed or -1.
 */
#include "internal.h"

extern "C" int KVLIBCStrTok(const char *szIn, const char *szDelim, PKVLIBSZLIST *ppList)
{
    return kivo::core::string::Split(szIn, szDelim, ppList, true);
}

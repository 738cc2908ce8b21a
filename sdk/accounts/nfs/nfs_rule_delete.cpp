/*
 * Passes a null rule to KIVONFSRuleSet, which drops the path's entries and appends none.
 */
#include "kivo_nfs.h"

extern "C" int KIVONFSRuleDelete(const char *szExportsFile, const char *szPath)
{
    return KIVONFSRuleSet(szExportsFile, szPath, nullptr);
}

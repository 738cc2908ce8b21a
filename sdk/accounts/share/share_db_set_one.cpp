/*
 * Puts one parsed configuration section into the cache. The section type picks the form: reserved
 * sections are kept as their list of lines, while shares are built from key/value pairs into a
 * record that goes through KIVOShareDBSet. ShareDBSetOne supplies a filter for a single call.
 */
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_listdb.h"

using namespace kivo::share;

extern "C" int ShareDBSetOne(PKIVOSHAREDB *ppDb, PKVLIBSZLIST pLines, PKVLIBSZHASH pPairs, const char *szSection,
                             int secType)
{
    SectionListFilter filter;
    return ShareDBSetSection(ppDb, pLines, pPairs, szSection, secType, filter);
}

int kivo::share::ShareDBSetSection(PKIVOSHAREDB *ppDb, PKVLIBSZLIST pLines, PKVLIBSZHASH pPairs,
                                   const char *szSection, int secType, SectionListFilter &filter)
{
    if (!ppDb || !*ppDb || !szSection) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The two types match the results of KIVOShareSectionTypeGet: 1 is a reserved section and
    // needs pLines, 0 is a share and needs pPairs. The argument that is not needed may be null.
    if (secType == 1) {
        if (!pLines || pLines->nItem <= 0) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
        if (KVLIBCListDBSet((*ppDb)->pDb, szSection, pLines) != 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCListDBSet [%s] failed. kivoerr=0x%04X", szSection, KVLIBCErrGet());
            return -1;
        }
        return 0;
    }
    if (secType == 0) {
        if (!pPairs || pPairs->nItems <= 0) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
        Share share(ShareAllocFromSection(szSection, pPairs, filter));
        if (!share) {
            KIVO_LOG(LOG_ERR, "ShareAllocFromConf [%s] failed. kivoerr=0x%04X", szSection, KVLIBCErrGet());
            return -1;
        }
        // With a null old name, a second section giving the same key fails with ERR_SHARE_EXISTS
        // instead of replacing the first.
        if (KIVOShareDBSet(*ppDb, nullptr, share.get()) != 0) {
            KIVO_LOG(LOG_ERR, "KIVOShareDBSet failed. kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
        return 0;
    }
    KIVO_LOG(LOG_ERR, "section type is unexpected! iSecType=%d", secType);
    KVLIBC_ERR_SET(ERR_SECTION_NOT_FOUND);
    return -1;
}

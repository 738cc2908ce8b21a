#include <cstring>
#include <string>
#include <strings.h>

#include "internal.h"
#include "kivo_domain.h"
#include "kvlib_listdb.h"

void USERIPrivilegeDumpAll(PKVLIBBDB pAppPriv, FILE *fp)
{
    if (!pAppPriv || !fp)
        return;
    char szName[1024], szWorkgroup[128];
    int bDomain = 0;
    const bool bMember = WINIQuery1(szName, sizeof szName, &bDomain, nullptr) == 0 && bDomain &&
                         KIVOWinWorkgroupGet(szWorkgroup, sizeof szWorkgroup) == 0;
    if (KVLIBCBdbCursorSetType(pAppPriv, KVLIBBDB_CURSOR_FIRST) != 0)
        return;
    void *pKey = nullptr, *pData = nullptr;
    size_t cbKey = 0, cbData = 0;
    while (KVLIBCBdbCursorGet(pAppPriv, 1, &pKey, &cbKey, &pData, &cbData) == 0) {
        KVLIBCBdbCursorSetType(pAppPriv, KVLIBBDB_CURSOR_NEXT);
        const std::string key(static_cast<char *>(pKey), strnlen(static_cast<char *>(pKey), cbKey));
        const size_t slash = key.find('\\');
        // Keys are upper-cased; the workgroup is written as the admin typed it.
        if (bMember && slash != std::string::npos && strcasecmp(key.substr(0, slash).c_str(), szWorkgroup) != 0)
            continue;
        PKVLIBSZLIST pList = KVLIBCListDBUnpack(pData, static_cast<int>(cbData));
        if (pList)
            KIVOUserPrivilegeDumpFp(fp, key.c_str(), pList);
        KVLIBCSzListFree(pList);
    }
    KVLIBCBdbFree(pKey);
    KVLIBCBdbFree(pData);
}

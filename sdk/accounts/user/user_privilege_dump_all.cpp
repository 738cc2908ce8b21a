#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/bdb_walk.h"
#include "kivo_domain.h"
#include "kvlib_error.h"
#include "kvlib_listdb.h"

int USERIPrivilegeDumpAll(PKVLIBBDB pAppPriv, FILE *fp)
{
    if (!fp) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!pAppPriv)
        return 0;  // no privilege cache: nothing to write
    char szName[1024], szWorkgroup[128];
    int bDomain = 0;
    const bool bMember = WINIQuery1(szName, sizeof szName, &bDomain, nullptr) == 0 && bDomain &&
                         KIVOWinWorkgroupGet(szWorkgroup, sizeof szWorkgroup) == 0;
    // A walk that stops part way would leave the later users without their rights.
    return kivo::bdb::WalkRecords(pAppPriv, [&](std::string_view k, std::string_view value) {
        const std::string key(k.data(), strnlen(k.data(), k.size()));
        const size_t slash = key.find('\\');
        // Keys are upper-cased; the workgroup is written as the admin typed it.
        if (bMember && slash != std::string::npos && strcasecmp(key.substr(0, slash).c_str(), szWorkgroup) != 0)
            return true;
        PKVLIBSZLIST pList = KVLIBCListDBUnpack(value.data(), static_cast<int>(value.size()));
        if (pList)
            KIVOUserPrivilegeDumpFp(fp, key.c_str(), pList);
        KVLIBCSzListFree(pList);
        return true;
    }) == 0 ? 0 : -1;
}

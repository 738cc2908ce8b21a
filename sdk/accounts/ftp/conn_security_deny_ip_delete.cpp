/*
 * Removes the listed addresses from the deny file: the list becomes a hash keyed by address, and
 * NetBackupIModifyConf drops the lines whose address is a key.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

extern "C" int ConnSecurityDenyIPDelete(PKVLIBSZLIST pList)
{
    if (!pList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The extra 1 keeps the requested size above zero for an empty list.
    kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree> del(KVLIBCSzHashAlloc(16 * (pList->nItem + 1)));
    if (!del) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (int i = 0; i < pList->nItem; ++i) {
        const char *addr = KVLIBCSzListGet(pList, i);
        if (addr && KVLIBCSzHashSetValue(del.addr(), addr, "") < 0)
            return -1;
    }
    const int n = NetBackupIModifyConf(del.get());
    if (n < 0)
        KIVO_LOG(LOG_ERR, "NetBackupIModifyConf(&pshHashDel) failed");
    return n;
}

/*
 * Ends the calling process's work on the given shares by taking its entries out of the working
 * list. One ListLock covers the whole pass. For each share the section is read into a hash keyed
 * by pid, the caller's key and those of dead processes are dropped, and what remains is written
 * back.
 */
#include <string>

#include "internal.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

using namespace kivo::backup::share_working;

extern "C" int KIVOBkpIShareWorkingRemove(PKVLIBSZLIST pShares)
{
    if (!pShares) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    const std::string openFail = std::string("Open file ") + kList + " failed.";
    ListLock lock(openFail.c_str());
    if (!lock.Held())
        return -1;
    const std::string pid = Pid();
    for (int i = 0; i < pShares->nItem; ++i) {
        const char *share = KVLIBCSzListGet(pShares, i);
        Hash hash(KVLIBCSzHashAlloc(1024));
        List keys(KVLIBCSzListAlloc(1024));
        if (!share || !hash || !keys) {
            KIVO_BKP_LOG(0, "Out of memory!!");
            return -1;
        }
        const int n = KVLIBCFileGetSection(kList, share, hash.addr());
        if (n < 0)
            return -1;
        if (n == 0)
            continue;
        KVLIBCSzHashRemoveKey(hash.get(), pid.c_str());
        // Entries of processes that died without ending their work go too.
        KVLIBCSzHashEnumKey(hash.get(), keys.addr());
        // The keys come from a separate list, so entries can be removed from the hash during the
        // walk.
        for (int k = 0; k < keys.get()->nItem; ++k) {
            const char *key = KVLIBCSzListGet(keys.get(), k);
            if (key && !Alive(key))
                KVLIBCSzHashRemoveKey(hash.get(), key);
        }
        // With no process left the section itself goes, instead of staying behind empty.
        if (hash.get()->nItems > 0) {
            if (KVLIBCFileSetSection(kList, share, share, hash.get(), nullptr) < 1) {
                KIVO_BKP_LOG(0, "Modify %s section failed.", share);
                return -1;
            }
        } else if (KVLIBCFileRemoveSection(kList, share) < 0) {
            KIVO_BKP_LOG(0, "Remove %s section failed.", share);
            return -1;
        }
    }
    // Released by hand so that a failed unlock reaches the caller; on the early returns the
    // destructor does it.
    return lock.Release();
}

/*
 * Marks shares with a state unless a live process holds one of them in the conflicting state. The
 * shares are checked first, and the new entries are added only if none conflicts, under one lock.
 * The result is 0 when the state was set, 1 on a conflict and -1 on an error.
 */
#include <cstring>
#include <string>

#include "internal.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

using namespace kivo::backup::share_working;

extern "C" int KIVOBkpIShareWorkingCheckSet(PKVLIBSZLIST pShares, const char *szState, const char *szOtherState)
{
    if (!pShares || !szState || !szOtherState) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    const std::string openFail = std::string("Open file failed. [") + kList + "]";
    // The lock has to span both the check and the add; otherwise two processes could both find no
    // conflict and then both write.
    ListLock lock(openFail.c_str());
    if (!lock.Held())
        return -1;
    int result = 0;
    for (int i = 0; i < pShares->nItem && result == 0; ++i) {
        const char *share = KVLIBCSzListGet(pShares, i);
        Hash hash(KVLIBCSzHashAlloc(1024));
        if (!share || !hash) {
            KIVO_BKP_LOG(0, "Out of memory!!");
            result = -1;
            break;
        }
        const int n = KVLIBCFileGetSection(kList, share, hash.addr());
        if (n < 0) {
            KIVO_BKP_LOG(0, "KVLIBCFileGetSection() failed. [%s]", share);
            result = -1;
            break;
        }
        if (n == 0)
            continue;
        List keys(KVLIBCSzListAlloc(1024));
        if (!keys || KVLIBCSzHashEnumKey(hash.get(), keys.addr()) <= 0) {
            KIVO_BKP_LOG(0, "KVLIBCSzHashEnumKey() failed.");
            result = -1;
            break;
        }
        for (int k = 0; k < keys.get()->nItem; ++k) {
            const char *key = KVLIBCSzListGet(keys.get(), k);
            const char *value = key ? KVLIBCSzHashGetValue(hash.get(), key) : nullptr;
            // The state alone is no conflict: the process named by the key must also be alive, so
            // a leftover entry does not block a share.
            if (value && std::strcmp(value, szOtherState) == 0 && Alive(key)) {
                result = 1;
                break;
            }
        }
    }
    if (result == 0 && KIVOBkpIShareWorkingAdd(pShares, szState) != 0)
        result = -1;
    // A failed release turns even a conflict result of 1 into -1.
    if (lock.Release() != 0)
        result = -1;
    return result;
}

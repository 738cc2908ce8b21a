/*
 * Reads the three auto block limits from the kInfo file under a shared lock and caps each one. The
 * keys wanted go into a list, the file's values come back in a hash, and Capped turns them into
 * numbers. On failure it returns -1 and leaves pOut untouched.
 */
#include <cstdlib>

#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_cxx/raii.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"

namespace {

// A value above the cap as an unsigned number, negative ones included,
// reads as the cap; an absent key as 0.
int Capped(PKVLIBSZHASH hash, const char* szKey, unsigned int cap)
{
    const char* v = KVLIBCSzHashGetValue(hash, szKey);
    if (!v)
        return 0;
    // With a cap of 100, "250" gives 100, and "-1" becomes 4294967295 as unsigned, so it gives 100
    // too.
    const int n = static_cast<int>(std::strtol(v, nullptr, 10));
    return static_cast<unsigned int>(n) > cap ? static_cast<int>(cap) : n;
}

}  // namespace

extern "C" int KIVOAutoBlockConfGet(PKIVOAUTOBLOCKCONF pOut)
{
    using namespace kivo::notify;
    if (!pOut) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKVLIBSZLIST keys = KVLIBCSzListAlloc(512);
    PKVLIBSZHASH hash = KVLIBCSzHashAlloc(512);
    // Set up before the allocations are checked, so every return below frees both. It captures by
    // reference because later calls take the addresses of keys and hash and may change the
    // pointers.
    kivo::ScopeExit free{[&] {
        KVLIBCSzListFree(keys);
        KVLIBCSzHashFree(hash);
    }};
    // The null tests come first, so nothing is pushed to a list that was not allocated.
    if (!keys || !hash || KVLIBCSzListPush(&keys, SZK_AUTOBLOCK_ATTEMPTS) < 0 ||
        KVLIBCSzListPush(&keys, SZK_AUTOBLOCK_ATTEMPT_MIN) < 0 ||
        KVLIBCSzListPush(&keys, SZK_AUTOBLOCK_EXPIRE_DAY) < 0) {
        KIVO_LOG(LOG_ERR, "Out of memory!!");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    kivo::NamedLock lock(KVLIB_LOCK_INFO_SH, kivo::autoblock::kLockTimeoutSec);
    if (!lock) {
        KIVO_LOG(LOG_ERR, "KVLIBCFileLock() failed!! file=[%s], kivoerr=[0x%04X]", kInfo,
                 KVLIBCErrGet());
        return -1;
    }
    if (KVLIBCFileGetKeys(kInfo, keys, &hash, "=") < 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCFileGetKeys() failed!! szFile=[%s], kivoerr=[0x%04X]", kInfo,
                 KVLIBCErrGet());
        return -1;
    }
    pOut->attempts = Capped(hash, SZK_AUTOBLOCK_ATTEMPTS, AUTOBLOCK_ATTEMPTS_CAP);
    pOut->attemptMin = Capped(hash, SZK_AUTOBLOCK_ATTEMPT_MIN, AUTOBLOCK_ATTEMPT_MIN_CAP);
    pOut->expireDay = Capped(hash, SZK_AUTOBLOCK_EXPIRE_DAY, AUTOBLOCK_EXPIRE_DAY_CAP);
    return 0;
}

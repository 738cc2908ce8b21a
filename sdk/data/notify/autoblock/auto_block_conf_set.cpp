/*
 * Saves the auto block limits by writing only those that differ from the current ones, then has
 * the FTP service reload. The current values come from KIVOAutoBlockConfGet, the differences are
 * gathered in a hash, and the hash is written under an exclusive lock.
 */
#include <string>

#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_cxx/raii.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"

extern "C" int KIVOAutoBlockConfSet(const KIVOAUTOBLOCKCONF *pConf)
{
    using namespace kivo::notify;
    if (!pConf) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKVLIBSZHASH hash = KVLIBCSzHashAlloc(512);
    if (!hash) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    kivo::ScopeExit free{[&] { KVLIBCSzHashFree(hash); }};
    KIVOAUTOBLOCKCONF cur;
    // Done before the exclusive lock is taken, because this call takes the shared lock itself.
    if (KIVOAutoBlockConfGet(&cur) != 0) {
        KIVO_LOG(LOG_ERR,
                 "Fail to get original auto block configuration from /etc/kivoinfo.conf, "
                 "kivoerr=[0x%04X]",
                 KVLIBCErrGet());
        return -1;
    }
    const struct {
        const char* key;
        int now, want;
    } fields[] = {{SZK_AUTOBLOCK_ATTEMPTS, cur.attempts, pConf->attempts},
                  {SZK_AUTOBLOCK_ATTEMPT_MIN, cur.attemptMin, pConf->attemptMin},
                  {SZK_AUTOBLOCK_EXPIRE_DAY, cur.expireDay, pConf->expireDay}};
    // An absent key reads as 0, so asking for 0 does not add it to the file.
    for (const auto& f : fields)
        if (f.now != f.want && KVLIBCSzHashSetValue(&hash, f.key, std::to_string(f.want).c_str()) < 0) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
    kivo::NamedLock lock(KVLIB_LOCK_INFO_EX, kivo::autoblock::kLockTimeoutSec);
    if (!lock) {
        KIVO_LOG(LOG_ERR, "KVLIBCFileLock() failed!! file=[%s], kivoerr=[0x%04X]", kInfo,
                 KVLIBCErrGet());
        return -1;
    }
    // With no differences the file is not touched, yet the reload below still runs and its result
    // is not passed on.
    if (hash->nItems > 0 &&
        KVLIBCFileSetKeys(kInfo, hash, nullptr, SZ_KVLIBC_FILE_PAIR_FORMAT_QUOTED) < 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCFileSetKeys() failed!! szFile=[%s], kivoerr=[0x%04X]", kInfo,
                 KVLIBCErrGet());
        return -1;
    }
    AutoBlockIReloadFtp();
    return 0;
}

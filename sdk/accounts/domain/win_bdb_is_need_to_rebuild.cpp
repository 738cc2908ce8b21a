/*
 * Answers 1 when the stored 32-bit time stamp is missing, too short or older than
 * KIVO_DOMAIN_LIST_LIFETIME; a null database or another read error gives 0.
 */
#include <cstdint>
#include <cstring>
#include <ctime>

#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int KIVOWinBdbIsNeedToRebuild(PKVLIBBDB pDb)
{
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    void *p = nullptr;
    size_t cb = 0;
    if (KVLIBCBdbGet(pDb, SZK_BDB_EXPIRE_TIME, sizeof SZK_BDB_EXPIRE_TIME - 1, &p, &cb) != 0) {
        KVLIBCBdbFree(p);
        return KVLIBCErrGet() == ERR_NOT_FOUND ? 1 : 0;
    }
    uint32_t stored = 0;
    const bool whole = cb >= sizeof stored;
    if (whole)
        std::memcpy(&stored, p, sizeof stored);
    KVLIBCBdbFree(p);
    if (!whole)
        return 1;
    // The subtraction is unsigned: a stamp later than now wraps to a huge age and also asks for a
    // rebuild.
    return static_cast<uint32_t>(time(nullptr)) - stored > KIVO_DOMAIN_LIST_LIFETIME ? 1 : 0;
}

// The notification password out of the clear: "eventpass" becomes
// "eventpasscrypted", its scrambled bytes in Base64.
#include <cstring>

#include "internal.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_cxx/raii.h"
#include "kvlib_base64.h"
#include "kvlib_crypt.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"
#include "kvlib_szhash.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

using kivo::updt::pass::Secret;

namespace {

using Hash = kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree>;

// Both keys change in one rewrite, so no crash leaves the clear text beside
// its scrambled copy or neither.
int StoreScrambled(const char* szEncoded)
{
    Hash set(KVLIBCSzHashAlloc(4096)), remove(KVLIBCSzHashAlloc(512));
    if (!set || !remove || KVLIBCSzHashSetValue(set.addr(), "eventpasscrypted", szEncoded) < 0 ||
        KVLIBCSzHashSetValue(remove.addr(), "eventpass", "") < 0)
        return -1;
    kivo::NamedLock lock(KVLIB_LOCK_INFO_EX, 5);
    if (!lock)
        return -1;
    const int r = KVLIBCFileSetKeys(KVLIB_SZF_KIVOINFO, set.get(), remove.get(), KVLIB_SZ_KIVOINFO_FORMAT);
    return lock.Release() != 0 || r < 0 ? -1 : 0;
}

}  // namespace

extern "C" int UpdateEventPassCrypt(void)
{
    Secret pass(4095);
    const int got = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "eventpass", pass.data(), static_cast<int>(pass.size()), 0);
    if (got == 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
    if (got < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to get eventpass in %s. " KIVO_ERR_STATE_FMT, KVLIB_SZF_KIVOINFO, KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    const int n = static_cast<int>(strlen(pass.data()));
    Secret scrambled(4095);
    // Every scrambled byte is encoded: a NUL among them is data, not an end.
    const char* szEncoded = nullptr;
    if (KIVOStrCrypt(pass.data(), scrambled.data(), static_cast<int>(scrambled.size())) != 0 ||
        !(szEncoded = SzBase64EncodeOneLine(scrambled.data(), n))) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileSetKeyValue failed");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    const int stored = StoreScrambled(szEncoded);
    explicit_bzero(const_cast<char*>(szEncoded), strlen(szEncoded));
    if (stored != 0) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileSetKeyValue failed");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}

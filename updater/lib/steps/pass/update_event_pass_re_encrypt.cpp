// The notification password from the old scrambled form to the current one.
#include "internal.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

using kivo::updt::pass::Secret;

extern "C" int UpdateEventPassReEncrypt(void)
{
    Secret stored(4096);
    const int got = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "eventpasscrypted", stored.data(),
                                          static_cast<int>(stored.size()), 0);
    // No stored password means there is nothing to convert, and the step succeeds.
    if (got == 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
    if (got < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to get eventpasscrypted in %s. " KIVO_ERR_STATE_FMT, KVLIB_SZF_KIVOINFO,
                      KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    Secret current(4096);
    // The result has three values: negative for a failure that ReEncryptStored has already logged,
    // 0 for identical text and 1 for a new one.
    const int changed = kivo::updt::pass::ReEncryptStored(stored.data(), current);
    if (changed < 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    // Identical text skips the write, so the settings file is touched only when the stored form
    // differs. If the write fails, the step returns -1.
    if (changed && KVLIBCINFOSetKeyValue("eventpasscrypted", current.data()) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileSetKeyValue failed");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}

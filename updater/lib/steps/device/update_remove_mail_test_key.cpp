// The obsolete mail-test switch leaves the device settings.
#include "kvlib_error.h"
#include "kvlib_settings.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpdateRemoveMailTestKey(void)
{
    // No key left is the state this step makes: a second walk finds it so.
    if (UPDTInfoRemoveKey("eventtest") < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Fail to remove key [eventtest] from %s, kivoerr=[0x%04X]", KVLIB_SZF_KIVOINFO,
                      KVLIBCErrGet());
        return -1;
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_PLAIN, 0);
}

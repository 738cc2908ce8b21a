/*
 * Renames a settings key by copying its value to the new key first and removing the old one last,
 * so a failed write does not cost the value.
 */
#include "steps/common/step_log.h"
#include "steps/time/time_steps.h"

#include <vector>

#include "kvlib_file.h"
#include "kvlib_settings.h"

namespace kivo::updt {

int MoveInfoKey(const char* szFrom, const char* szTo, int cbValue, const char* szBeforeState, int line)
{
    std::vector<char> value(static_cast<size_t>(cbValue), '\0');
    // A read error and an absent value both end as 0, so callers that test for a negative result
    // carry on.
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, szFrom, value.data(), cbValue, 0) <= 0) {
        KIVO_LOG_AT(LOG_ERR, SZ_UPDT_STEP_SOURCE, line, "Failed to get %s in /etc/kivoinfo.conf.%s" KIVO_ERR_STATE_FMT,
                    szFrom, szBeforeState, KIVO_ERR_STATE_ARGS);
        return 0;
    }
    if (KVLIBCINFOSetKeyValue(szTo, value.data()) != 0) {
        KIVO_LOG_AT(LOG_ERR, SZ_UPDT_STEP_SOURCE, line, "Failed to add %s in /etc/kivoinfo.conf.%s" KIVO_ERR_STATE_FMT,
                    szTo, szBeforeState, KIVO_ERR_STATE_ARGS);
        return -1;  // the old key keeps the only copy
    }
    if (UPDTInfoRemoveKey(szFrom) != 0) {
        KIVO_LOG_AT(LOG_ERR, SZ_UPDT_STEP_SOURCE, line,
                    "Failed to remove %s in /etc/kivoinfo.conf.%s" KIVO_ERR_STATE_FMT, szFrom, szBeforeState,
                    KIVO_ERR_STATE_ARGS);
        // Both keys may exist now; a repeated call copies the old value over the new key again.
        return -1;
    }
    return 1;
}

}  // namespace kivo::updt

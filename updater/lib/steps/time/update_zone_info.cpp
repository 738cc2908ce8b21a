// The zone files are laid anew from the new firmware's zone database.
#include "kivo_cxx/log.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <cstddef>
#include <vector>

#include "kivo_time.h"
#include "kvlib_error.h"

extern "C" int UpdateZoneInfo(void)
{
    std::vector<char> zone(256, '\0');
    int needed = 0;
    // The first try has 256 bytes. Only when the error says the buffer is too small and needed
    // holds a size does the buffer grow to it for one more try; other errors, or a second failure,
    // end the step.
    if (KIVOZoneGet(zone.data(), static_cast<int>(zone.size()), &needed) != 0) {
        const bool tooSmall = KVLIBCErrGet() == ERR_BUFFER_TOO_SMALL && needed > 0;
        if (tooSmall)
            zone.assign(static_cast<size_t>(needed), '\0');
        if (!tooSmall || KIVOZoneGet(zone.data(), needed, &needed) != 0) {
            UPDT_STEP_LOG(LOG_ERR, "get timezone failed");
            return -1;
        }
    }
    KIVO_LOG_BARE(LOG_WARNING, "update zoneinfo: %s", zone.data());
    // The zone set is the one just read, so the user's choice does not change.
    if (KIVOZoneSet(zone.data()) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "set timezone failed");
        return -1;
    }
    return 0;
}

/*
 * Switches one PHP extension through the service configuration library and turns a nonzero answer
 * into a log entry and -1, logged under the caller's line number.
 */
#include "kivo_service_conf.h"
#include "kvlib_error.h"
#include "steps/common/step_log.h"
#include "steps/web/internal.h"

namespace kivo::updt::web {

int SwitchExtension(const char* szExtension, bool enable, int line)
{
    if (KIVOServicePhpExtensionSet(szExtension, enable ? 1 : 0) == 0)
        return 0;
    KIVO_LOG_AT(LOG_ERR, SZ_UPDT_STEP_SOURCE, line, "Failed to %s php extension [%s], kivoerr=[0x%04X %s:%d]",
                enable ? "enable" : "disable", szExtension, KIVO_ERR_STATE_ARGS);
    return -1;
}

}  // namespace kivo::updt::web

// "/etc.defaults" in open_basedir, unless the user left the list empty.
#include "kivo_service_conf.h"
#include "kvlib_error.h"
#include "kvlib_string.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/web/internal.h"

using namespace kivo::updt::web;

extern "C" int UpdateAddEtcDefToOpenBaseDir(void)
{
    char szValue[4096] = {};
    if (!ReadOpenBasedir(szValue, sizeof szValue, __LINE__))
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    KVLIBCStrTrimSpace(szValue, nullptr);
    // A list that begins with ';' is unset as well: adding would start a limit.
    if (szValue[0] == '\0' || szValue[0] == ';') {
        UPDT_STEP_LOG(LOG_ERR, "user set open_basedir to empty, skip adding /etc.defaults");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
    }
    if (KIVOServicePhpOpenBasedirSet("/etc.defaults", 1) == -1) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to add php open_basedir: [%s], kivoerr=[0x%04X %s:%d]", "/etc.defaults",
                      KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}

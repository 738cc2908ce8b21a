// safe_mode_exec_dir from the old php.ini into the override file.
#include <cerrno>
#include <sys/stat.h>

#include "kvlib_error.h"
#include "kvlib_file.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/web/internal.h"

using namespace kivo::updt::web;

// Copies the value when the old file yields one; otherwise either leaves the override file as it
// is or writes a fixed default.
extern "C" int UpdatePHPUserSettingSafeModeExecDir(void)
{
    char szValue[4096] = {};
    // A result of zero takes the same fallback as a negative one.
    if (KVLIBCFileGetKeyValue(kOldPhpIni, "safe_mode_exec_dir", szValue, sizeof szValue, 0) <= 0) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileGetKeyValue() failed!! szKey=[%s], kivoerr=[0x%04X %s:%d]", "safe_mode_exec_dir",
                      KIVO_ERR_STATE_ARGS);
        // Without php.ini the override file keeps what an earlier walk copied.
        struct stat st;
        // Only ENOENT counts as gone. lstat does not follow links, so a dangling symlink still
        // counts as present and leads to the default.
        if (lstat(kOldPhpIni, &st) != 0 && errno == ENOENT &&
            KVLIBCFileGetKeyValue(kUserSetting, "safe_mode_exec_dir", nullptr, 0, 0) != 0)
            return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
        // Also reached without php.ini, when the override lookup returns 0.
        snprintf(szValue, sizeof szValue, "%s", "/usr/kivo/bin");
    }
    if (KVLIBCFileSetKeyValue(kUserSetting, "safe_mode_exec_dir", szValue, kExecDirFormat) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to set php configuration: [%s], kivoerr=[0x%04X %s:%d]", "safe_mode_exec_dir",
                      KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}

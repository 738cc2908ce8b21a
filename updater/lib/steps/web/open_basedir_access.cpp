/*
 * Reads and writes the open_basedir key of the PHP override file for the steps, logging a failure
 * under the line number the caller passes in.
 */
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "steps/common/step_log.h"
#include "steps/web/internal.h"

namespace kivo::updt::web {

bool ReadOpenBasedir(char* szValue, int cbValue, int line)
{
    // Zero is a success too, so callers have to cope with an empty value.
    if (KVLIBCFileGetKeyValue(kUserSetting, "open_basedir", szValue, cbValue, 0) >= 0)
        return true;
    KIVO_LOG_AT(LOG_ERR, SZ_UPDT_STEP_SOURCE, line,
                "KVLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], kivoerr=[0x%04X %s:%d]", kUserSetting,
                "open_basedir", KIVO_ERR_STATE_ARGS);
    return false;
}

bool WriteOpenBasedir(const std::string& value, int line)
{
    // kSettingFormat puts the pair down as "open_basedir= value", with no blank before the equals
    // sign.
    if (KVLIBCFileSetKeyValue(kUserSetting, "open_basedir", value.c_str(), kSettingFormat) >= 0)
        return true;
    KIVO_LOG_AT(LOG_ERR, SZ_UPDT_STEP_SOURCE, line, "Failed to set php configuration: [%s], kivoerr=[0x%04X %s:%d]",
                "open_basedir", KIVO_ERR_STATE_ARGS);
    return false;
}

}  // namespace kivo::updt::web

// PHP switches from the device settings and the old php.ini into the
// override file.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/web/internal.h"

using namespace kivo::updt::web;

namespace {

// The setting's value, or "" after logging a failed or empty read.
bool ReadSetting(const char* szFile, const char* szKey, char* szValue, int cbValue, int line)
{
    std::memset(szValue, 0, static_cast<size_t>(cbValue));
    if (KVLIBCFileGetKeyValue(szFile, szKey, szValue, cbValue, 0) > 0)
        return true;
    KIVO_LOG_AT(LOG_ERR, SZ_UPDT_STEP_SOURCE, line,
                "KVLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], kivoerr=[0x%04X]", szFile, szKey,
                KVLIBCErrGet());
    szValue[0] = '\0';
    return false;
}

bool SetPhp(const char* szKey, const char* szValue, int line)
{
    if (KVLIBCFileSetKeyValue(kUserSetting, szKey, szValue, kSettingFormat) >= 0)
        return true;
    KIVO_LOG_AT(LOG_ERR, SZ_UPDT_STEP_SOURCE, line, "Failed to set php configuration: [%s], kivoerr=[0x%04X]", szKey,
                KVLIBCErrGet());
    return false;
}

bool OldPhpIniGone()
{
    struct stat st;
    return lstat(kOldPhpIni, &st) != 0 && errno == ENOENT;
}

}  // namespace

extern "C" int UpgradePHPUserSetting(void)
{
    int err = 0;
    if (system("/bin/mkdir -p /usr/kivo/etc/php/ > /dev/null 2>&1") != 0) {
        UPDT_STEP_LOG(LOG_ERR, "mkdir fail for path /usr/kivo/etc/php/");
        err = -1;
    }
    char szValue[4096];
    const char* szOn = "Off";
    if (ReadSetting(KVLIB_SZF_KIVOINFO, "phpregisterglobal", szValue, sizeof szValue, __LINE__))
        szOn = std::strcmp(szValue, "yes") == 0 ? "On" : "Off";
    if (!SetPhp("register_globals", szOn, __LINE__))
        err = -1;

    const char* szCache = "1";
    if (ReadSetting(KVLIB_SZF_KIVOINFO, "php_cache_enabled", szValue, sizeof szValue, __LINE__))
        szCache = std::strcmp(szValue, "yes") == 0 ? "1" : "0";
    if (!SetPhp("apc.enabled", szCache, __LINE__))
        err = -1;

    // Once php.ini is gone (every walk removes it) the override file holds the
    // only copy: an empty value would lift the path limit.
    const bool haveOld = ReadSetting(kOldPhpIni, "open_basedir", szValue, sizeof szValue, __LINE__);
    const bool keep = !haveOld && OldPhpIniGone() &&
                      KVLIBCFileGetKeyValue(kUserSetting, "open_basedir", nullptr, 0, 0) != 0;
    if (!keep && !SetPhp("open_basedir", szValue, __LINE__))
        err = -1;
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}

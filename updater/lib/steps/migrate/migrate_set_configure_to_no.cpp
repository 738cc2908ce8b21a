// Disks moved from another device: the first-run wizard runs again unless an
// installer has finished it on this one.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <sys/stat.h>

#include "kvlib_settings.h"

namespace {

bool IsRegularFile(const char* szPath)
{
    struct stat st {};
    return stat(szPath, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

extern "C" int MigrateSetConfigureToNo(void)
{
    if (IsRegularFile("/.WEBINST_OK") || IsRegularFile("/.GRINST_OK"))
        return 0;
    if (KVLIBCINFOSetKeyValue("configured", "no") < 0) {
        UPDT_STEP_LOG(LOG_ERR, "[%s] Failed to set 'configured' of /etc/kivoinfo.conf to no", __func__);
        return -1;
    }
    UPDT_STEP_LOG(LOG_ERR, "[%s] Success to set 'configured' of /etc/kivoinfo.conf to no", __func__);
    return 0;
}

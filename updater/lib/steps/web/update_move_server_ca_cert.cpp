// The web server's CA certificate moves to the certificate folder.
#include <cerrno>
#include <sys/stat.h>

#include "kvlib_exec.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpdateMoveServerCACert(void)
{
    constexpr const char* kOld = "/usr/kivo/apache/conf/server-ca.crt";
    constexpr const char* kDir = "/usr/kivo/etc/ssl/ssl.intercrt";
    constexpr const char* kNew = "/usr/kivo/etc/ssl/ssl.intercrt/server-ca.crt";
    struct stat st;
    // No regular file at the old path means there is nothing to move, so a run after a completed
    // move ends here with 0.
    if (stat(kOld, &st) != 0 || !S_ISREG(st.st_mode))
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
    // With -p an existing folder is no error.
    if (KVLIBCExec("/bin/mkdir", "-p", kDir, nullptr, nullptr) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "%s failed.(errno:%d/%m)", "/bin/mkdir -p /usr/kivo/etc/ssl/ssl.intercrt", errno);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    // Copying first and deleting afterwards keeps the certificate at its old place if the copy
    // fails.
    if (KVLIBCExec("/bin/cp", kOld, kNew, nullptr, nullptr) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "%s failed.(errno:%d/%m)",
                      "/bin/cp /usr/kivo/apache/conf/server-ca.crt '/usr/kivo/etc/ssl/ssl.intercrt/server-ca.crt'",
                      errno);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    // The result is not checked, as the copy is already in place; an old file that stays behind is
    // simply copied again by the next run.
    KVLIBCExec("/bin/rm", kOld, nullptr, nullptr, nullptr);
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}

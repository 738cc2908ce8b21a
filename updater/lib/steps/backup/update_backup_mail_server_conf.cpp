// The old mail server's configuration copied aside for the new one.
#include "kvlib_exec.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

namespace {
constexpr const char* kOldMailConf = "/usr/kivo/etc/packages/MailServer/OldConf";
}

extern "C" int UpdateBackupMailServerConf(void)
{
    // The folder has to exist before the copies: given a missing target, cp would create a plain
    // file of that name and the next copy would overwrite it.
    if (KVLIBCExec("/bin/mkdir", "-p", kOldMailConf, nullptr, nullptr) != 0)
        UPDT_STEP_LOG(LOG_ERR, "backup aliases failed.");
    static const struct {
        const char* file;
        const char* name;
    } kFiles[] = {{"/usr/kivo/maildeck/etc/aliases", "aliases"},
                  {"/usr/kivo/maildeck/etc/main.cf", "main.cf"},
                  {"/usr/kivo/maildeck/etc/master.cf", "master.cf"},
                  {"/usr/kivo/maildeck/etc/dovecot.conf", "dovecot.conf"}};
    // One failed copy is logged and the others are still tried; the step returns 0 either way.
    for (const auto& f : kFiles)
        if (KVLIBCExec("/bin/cp", f.file, kOldMailConf, nullptr, nullptr) != 0)
            UPDT_STEP_LOG(LOG_ERR, "backup %s failed.", f.name);
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}

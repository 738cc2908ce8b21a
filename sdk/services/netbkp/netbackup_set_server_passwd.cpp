/*
 * Changes the rsync server account used for network backup. A request goes through three steps
 * that must keep their order: stop rsyncd if this machine uses its own rsyncd.conf, update the
 * auth user and then the secrets, and start rsyncd again. The secrets are touched after
 * NetBackupSetAuthUser has succeeded. The caller gets 0 or -1 for the account change itself.
 */
#include <cstring>
#include <string>
#include <unistd.h>

#include "kivo_cxx/log.h"
#include "kivo_netbkp.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"

namespace {

constexpr const char *kSecretsLine = "secrets file = /etc/rsyncd.secrets";

void EnsureSecretsLine()
{
    char line[128];
    // 0 means the line is not there yet and has to be added; a negative result is a read error,
    // and then nothing is added.
    const int got = KVLIBCFileGetLine(SZF_RSYNCD_CONF, kSecretsLine, line, sizeof line, 0);
    if (got < 0) {
        KIVO_LOG_FILE_AND_FN_AT(LOG_ERR, __FILE_NAME__, "KIVONetBackupSetServerPasswd", __LINE__,
                                "KVLIBCFileGetLine(szFile=[%s], szKey=[%s]) failed",
                                SZF_RSYNCD_CONF, kSecretsLine);
    } else if (got == 0 &&
               KVLIBCFileAddLine(SZF_RSYNCD_CONF, nullptr, kSecretsLine, KVLIBC_FILE_LINE_AFTER) <= 0) {
        KIVO_LOG_FILE_AND_FN_AT(LOG_ERR, __FILE_NAME__, "KIVONetBackupSetServerPasswd", __LINE__,
                                "KVLIBCFileAddLine(szFile=[%s], szLine=[%s]) failed",
                                SZF_RSYNCD_CONF, kSecretsLine);
    }
}

const char *Stored(const char *sz)
{
    // Null passes through, since an add may come without an old name and a remove without a new
    // one.
    return sz && strcmp(sz, "admin") == 0 ? "root" : sz;
}

}  // namespace

extern "C" int KIVONetBackupSetServerPasswd(const char *szOldName, const char *szNewName,
                                            const char *szSecret, int op)
{
    const bool argsOk = (op == KIVO_NETBKP_OP_ADD && szNewName && szSecret) ||
                        (op == KIVO_NETBKP_OP_MODIFY && szOldName && szNewName && szSecret) ||
                        (op == KIVO_NETBKP_OP_REMOVE && szOldName);
    if (!argsOk) {
        KIVO_LOG_FORM3(LOG_ERR, "%s %s(%d) : ", __FILE_NAME__, __func__,
                       __LINE__, "bad parameters");
        return -1;
    }
    const char *oldName = Stored(szOldName);
    const char *newName = Stored(szNewName);
    bool stopped = false;
    if (KIVONetBkpIUseRsyncdConf() == 1) {
        if (KVLIBCExec(SZF_RSYNCD_SCRIPT, "stop", nullptr, nullptr, nullptr) < 0)
            KIVO_LOG_FILE_AND_FN(LOG_ERR, "failed to stop S84rsyncd.sh.");
        else
            stopped = true;
    }
    // On failure neither the secrets line nor the secrets file is touched.
    int ret = NetBackupSetAuthUser(oldName, newName, op);
    if (ret == 0) {
        EnsureSecretsLine();
        ret = op == KIVO_NETBKP_OP_REMOVE ? NetBackupDelSecret(oldName)
                                          : NetBackupSetRsyncdSecrets(oldName, newName, szSecret);
    }
    if (ret == 0)
        sleep(2);
    // Runs after a failed change too, so that rsyncd does not stay down. A failed start is logged
    // but does not alter the result.
    if (stopped && KVLIBCExec(SZF_RSYNCD_SCRIPT, "start", nullptr, nullptr, nullptr) < 0)
        KIVO_LOG_FORM3(LOG_ERR, "%s:%d(%s): ", __FILE_NAME__, __LINE__, __func__, "failed to start S84rsyncd.sh.");
    return ret == 0 ? 0 : -1;
}

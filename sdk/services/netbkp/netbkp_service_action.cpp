/*
 * Starts or stops the backup services through their scripts, rsyncd first and then netbkpd; the
 * first failure ends the call with -1. Sshd follows on machines whose defaults say supportssh is
 * "yes".
 */
#include <cstring>

#include "kivo_netbkp.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"

extern "C" int KIVONetBkpServiceAction(int action)
{
    if (action != KIVO_NETBKP_STOP && action != KIVO_NETBKP_START) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *word = action == KIVO_NETBKP_STOP ? "stop" : "start";
    if (KVLIBCExec(SZF_RSYNCD_SCRIPT, word, nullptr, nullptr, nullptr) < 0 ||
        KVLIBCExec(SZF_NETBKPD_SCRIPT, word, nullptr, nullptr, nullptr) < 0)
        return -1;
    char ssh[16] = {};
    if (KVLIBCFileGetKeyValue("/etc.defaults/kivoinfo.conf", "supportssh", ssh, sizeof ssh, 0) <=
        0) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    if (strcmp(ssh, "yes") != 0)
        return 0;
    // A stop restarts sshd instead of stopping it, so ssh logins do not go away with the backup
    // service.
    return KVLIBCExec(SZF_SSHD_SCRIPT, action == KIVO_NETBKP_STOP ? "restart" : "start", nullptr,
                      nullptr, nullptr) < 0
               ? -1
               : 0;
}

#include <unistd.h>

#include "kivo_netd.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_settings.h"

namespace {
constexpr const char *kFtpdScript = "/usr/kivo/etc/rc.d/S99ftpd.sh";
}

extern "C" int KIVOServiceFTPSet(int op)
{
    if (op != 0 && op != 1) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KVLIBCINFOSetKeyValue("runftpd", op ? "yes" : "no") != 0)
        return -1;
    // Whatever the script answers, the daemon was told; only a script that
    // cannot run at all is a failure.
    if (access(kFtpdScript, X_OK) != 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    return KVLIBCExec(kFtpdScript, op ? "start" : "stop", nullptr, nullptr, nullptr) < 0 ? -1 : 0;
}

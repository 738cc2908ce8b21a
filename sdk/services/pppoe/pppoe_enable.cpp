#include <cstdlib>
#include <sys/wait.h>

#include "kivo_netd.h"
#include "kvlib_error.h"
#include "kvlib_settings.h"

namespace {

// Exit status of a fixed shell command; -1 when it could not run.
int Shell(const char *szCmd)
{
    const int st = std::system(szCmd);
    return st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

extern "C" int KIVOPPPoEEnable(int op)
{
    if (!(op == 1 || op == 0)) {
        KVLIBCErrInvalidArgument("(op == 1 || op == 0)", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (op == 0) {
        if (KVLIBCINFOSetKeyValue("pppoe_enable", "no") != 0) {
            KVLIBCINFOSetKeyValue("pppoe_enable", "yes");
            return -1;
        }
        Shell("/usr/sbin/adsl-stop > /dev/null 2>&1");
        return 0;
    }
    int ret = -1;
    if (KVLIBCINFOSetKeyValue("pppoe_enable", "yes") == 0) {
        const int st = Shell("/usr/sbin/adsl-start > /dev/null 2>&1");
        ret = st == 0 ? 0 : st == 19 ? 19 : -1;
    }
    // A client that did not come up leaves the setting off.
    if (ret != 0)
        KVLIBCINFOSetKeyValue("pppoe_enable", "no");
    return ret;
}

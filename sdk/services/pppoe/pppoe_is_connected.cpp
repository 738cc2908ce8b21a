/*
 * Tells whether the PPPoE client is running: 1 for yes, 0 for no, -1 for an error. It compares the
 * pppoe_enable setting with the process list under a lock, and stops a client that runs although
 * the setting is off.
 */
#include <cstdlib>
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_netd.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"

namespace {

int Check(int bFix)
{
    char value[64] = {};
    const int r = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "pppoe_enable", value, sizeof value, 0);
    if (r < 0)
        return -1;
    // No such setting counts as switched off, but here a running client is left alone.
    if (r == 0)
        return 0;
    if (strcasecmp(value, "yes") != 0) {
        // Switched off: a client left running is stopped.
        if (KVLIBCPs(kivo::pppoe::kClient, nullptr, 0) > 0)
            std::system("/usr/sbin/adsl-stop > /dev/null 2>&1");
        return 0;
    }
    const int n = KVLIBCPs(kivo::pppoe::kClient, nullptr, 0);
    if (n > 0)
        return 1;
    if (n < 0)
        return -1;
    // Enabled without a client running: with bFix the setting is turned off to match.
    if (bFix && KVLIBCFileSetKeyValue(KVLIB_SZF_KIVOINFO, "pppoe_enable", "no",
                                      KVLIB_SZ_KIVOINFO_FORMAT) < 0)
        return -1;
    return 0;
}

}  // namespace

extern "C" int KIVOPPPoEIsConnected(int bFix)
{
    // With bFix the check may write the setting, so it takes the INFO_EX lock in place of INFO_SH.
    kivo::NamedLock lock(bFix ? KVLIB_LOCK_INFO_EX : KVLIB_LOCK_INFO_SH, 5);
    if (!lock)
        return -1;
    const int r = Check(bFix);
    return lock.Release() != 0 ? -1 : r;
}

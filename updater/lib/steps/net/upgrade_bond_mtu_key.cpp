// A bonded device's MTU: "bond0_mtu" takes the first port's value.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <cstring>

#include "kivo_net.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

namespace {

bool OnlyBond0Listed()
{
    KIVONETIFINFO list[KIVO_NET_MAX_IF];
    const int n = KVLIBNetGetInterfaceInfo(list, KIVO_NET_MAX_IF, KIVO_NET_LIST_LOGICAL);
    // The count is tested first, so list[0] is read only when the listing filled exactly one
    // entry.
    return n == 1 && std::strcmp(list[0].szName, "bond0") == 0;
}

}  // namespace

extern "C" int UpgradeBondMTUKey(void)
{
    int err = 0;
    char szBondMtu[16] = {};
    // A return of 0 means no value is stored, so an existing bond0_mtu is kept; a negative read
    // error skips the copy too.
    if (OnlyBond0Listed() &&
        KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "bond0_mtu", szBondMtu, sizeof szBondMtu, 0) == 0) {
        char szMtu[32] = {};
        // A missing or unreadable eth0_mtu leaves err at 0; only a failed write is reported.
        if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "eth0_mtu", szMtu, sizeof szMtu, 0) > 0 &&
            KVLIBCINFOSetKeyValue("bond0_mtu", szMtu) != 0) {
            UPDT_STEP_LOG(LOG_ERR, "Failed to update [%s] in /etc/kivoinfo.conf.", "bond0_mtu");
            err = -1;
        }
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, err);
}

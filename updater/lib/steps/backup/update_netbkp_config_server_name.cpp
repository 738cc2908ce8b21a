// Server names of the network backup sets: no leading "*", and none that
// only repeats the address.
#include <string>

#include "kivo_backup.h"
#include "kivo_cxx/raii.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpdateNetbkpConfigServerName(void)
{
    void** sets = nullptr;
    const int count = KIVOBackupConfGetAll(&sets, KIVO_BKP_KIND_NET);
    if (count < 0) {
        UPDT_STEP_LOG(LOG_ERR, "KIVOBackupConfGetAll() failed!!\n");
        return UPDT_STEP_RESULT(UPDT_RESULT_RETVAL, -1);
    }
    const kivo::ScopeExit freeSets([&] { KIVOBackupConfFreeAll(sets, count, KIVO_BKP_KIND_NET); });
    int ret = 0;
    for (int i = 0; i < count; ++i) {
        auto* set = static_cast<PKIVONETBKPCONF>(sets[i]);
        const std::string server = set->szServer ? set->szServer : "";
        const std::string addr = set->szServerIP ? set->szServerIP : "";
        std::string name = server;
        if (!name.empty() && name[0] == '*')
            name.erase(0, 1);
        if (name == addr)
            name.clear();
        // A set whose name is in order already stays as it is written.
        if (name == server)
            continue;
        char* const szWas = set->szServer;
        set->szServer = name.data();
        if (KIVONetBkpConfSetOne(set->szSection, set) != 0) {
            UPDT_STEP_LOG(LOG_ERR, "KIVONetBkpConfSetOne() failed!!\n");
            ret = -1;
        }
        set->szServer = szWas;
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_RETVAL, ret);
}

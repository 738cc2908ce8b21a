// Local groups leave gid 102, which newer firmware keeps for itself.
#include "steps/accounts/account_steps.h"
#include "steps/accounts/internal.h"
#include "steps/common/step_log.h"

#include <string>

#include "kivo_group.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace {
using Group = kivo::BlockOwner<KIVOGROUP, KIVOGroupFree>;
}  // namespace

extern "C" int UPDTRenewGroupID(void)
{
    kivo::updt::SzList groups(KVLIBCSzListAlloc(512));
    if (!groups) {
        UPDT_STEP_LOG(LOG_ERR, "Out of memory.");
        return -1;
    }
    if (KIVOGroupEnum(groups.addr(), KIVO_GROUP_LOCAL) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "fail to enumerate all group! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    for (int i = 0; i < groups.get()->nItem; ++i) {
        const char* szName = KVLIBCSzListGet(groups.get(), i);
        int gid = -1;
        if (KIVOGroupGetGID(szName, &gid) < 0) {
            UPDT_STEP_LOG(LOG_ERR, "get uid/gid failed for %s.", szName);
            // At the line start: "bob:" must not take "jimbob:" along.
            const std::string key = std::string(szName) + ":x:" + std::to_string(KIVO_GROUP_GID_LEGACY) + ":";
            if (KVLIBCFileSetLine(SZF_GROUP, key.c_str(), nullptr, KVLIBC_FILE_LINE_PREFIX) < 0)
                UPDT_STEP_LOG(LOG_ERR, "Remove %s failed from %s", key.c_str(), SZF_GROUP);
            continue;
        }
        if (gid != KIVO_GROUP_GID_LEGACY)
            continue;
        Group group;
        if (KIVOGroupGet(szName, group.addr()) < 0) {
            UPDT_STEP_LOG(LOG_ERR, "Renew ( create) group[%s] gid failed.", szName);
            continue;
        }
        // The group set keeps a modified group's gid when asked for -1, so
        // the free gid is chosen here.
        int freeGid = -1;
        PKIVOGROUPDB pDb = KIVOGroupDBOpen();
        const int got = pDb ? KIVOGroupGetFreeGid(pDb, &freeGid) : -1;
        if (pDb)
            KIVOGroupDBClose(pDb);
        group.get()->gid = freeGid;
        if (got != 0 || KIVOGroupSet(szName, group.get()) < 0)
            UPDT_STEP_LOG(LOG_ERR, "Renew ( create) group[%s] gid failed.", szName);
    }
    return 0;
}

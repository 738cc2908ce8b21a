/*
 * Dissolves a bond in the configuration files: the first port takes over the bond's file, each
 * named port is rewritten as a plain port, and the bond's file is removed. Files saved on the way
 * are listed in backedUp, from which a failure restores them.
 */
#include <cstdio>

#include "internal.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVONetLinkAggrConfDel(PKIVOLINKAGGRINFO pInfo)
{
    using namespace kivo::net;
    if (!pInfo || !IsSafeIfName(pInfo->szName) || pInfo->slaveCount < 1 ||
        pInfo->slaveCount > KIVO_NET_BOND_MAX_SLAVES || !IsSafeIfName(pInfo->slaves[0])) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (int i = 1; i < pInfo->slaveCount; ++i) {
        if (pInfo->slaves[i][0] && !IsSafeIfName(pInfo->slaves[i])) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
    }
    const std::string bondFile = IfcfgPath(pInfo->szName);
    const std::string firstFile = IfcfgPath(pInfo->slaves[0]);
    std::vector<std::string> backedUp;
    auto fail = [&] {
        RestoreSaved(backedUp);
        return -1;
    };
    // The first port's own file is saved before the bond's is copied over it,
    // so that a failure can give it back.
    const bool firstSaved = CopyFile(firstFile, firstFile + ".saved") == 0;
    if (firstSaved)
        backedUp.emplace_back(pInfo->slaves[0]);
    if (CopyFile(bondFile, firstFile) != 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return fail();
    }
    for (int i = 0; i < pInfo->slaveCount; ++i) {
        if (!pInfo->slaves[i][0])
            continue;
        bool saved = false;
        // The first port is not saved again once its own file is saved, because that file now
        // holds the bond's copy.
        const int r = WriteSlaveFile(pInfo->slaves[i], false, nullptr, !(i == 0 && firstSaved),
                                     &saved);
        // Noted before the result is checked, so that a port whose write failed is restored too.
        if (saved)
            backedUp.emplace_back(pInfo->slaves[i]);
        if (r != 0)
            return fail();
    }
    // Removed last, so the failures above leave the bond's file in place.
    std::remove(bondFile.c_str());
    return 0;
}

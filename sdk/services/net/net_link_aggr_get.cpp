/*
 * Fills a record with the live state of a bond: its ports, its mode and, for 802.3ad, whether a
 * link partner is missing. KIVONetLinkAggrPhyGet lists the ports, KIVONetLinkAggrOptSlaveAdd puts
 * them into the record, and only then are the mode and partner read. A bond without ports is a
 * success with mode KIVO_NET_BOND_NONE.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"

namespace {

struct ListFree {
    void operator()(KVLIBSZLIST *p) const { KVLIBCSzListFree(p); }
};

int ReadMode(const char *szBond, int *pMode)
{
    const std::string path = std::string("/sys/class/net/") + szBond + "/bonding/mode";
    std::string line;
    if (kivo::net::ReadFirstLine(path, line) != 0)
        return -1;
    *pMode = kivo::net::BondModeOfLine(line);
    // An unsupported mode is only logged: the caller gets KIVO_NET_BOND_NONE and a result of 0.
    if (*pMode == KIVO_NET_BOND_NONE) {
        line.erase(line.find_last_not_of("\n") + 1);
        KIVO_LOG(LOG_ERR, "Non-supported bonding mode [%s]", line.c_str());
    }
    return 0;
}

// 1 when the 802.3ad report names a link partner.
bool HasPartner(const char *szBond)
{
    const std::string path = std::string("/proc/net/bonding/") + szBond;
    kivo::UniqueFile fp(std::fopen(path.c_str(), "re"));
    if (!fp) {
        KVLIBC_ERR_SET(ERR_NET_NO_SUCH_INTERFACE);
        return false;
    }
    char line[512];
    while (std::fgets(line, sizeof line, fp.get())) {
        bool present = false;
        // The first line that PartnerLine recognises decides; a report without one counts as no
        // partner.
        if (kivo::net::PartnerLine(line, &present))
            return present;
    }
    return false;
}

}  // namespace

extern "C" int KIVONetLinkAggrGet(const char *szBond, PKIVOLINKAGGRINFO pInfo)
{
    if (!szBond || !pInfo || !kivo::net::IsSafeIfName(szBond)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::memset(pInfo, 0, sizeof *pInfo);
    std::strncpy(pInfo->szName, szBond, sizeof pInfo->szName - 1);
    std::unique_ptr<KVLIBSZLIST, ListFree> list(KVLIBCSzListAlloc(1024));
    if (!list) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The push may replace the list pointer, so ownership is given up for the call and then taken
    // back with whatever pointer it left.
    PKVLIBSZLIST raw = list.release();
    const int n = KIVONetLinkAggrPhyGet(pInfo, &raw);
    list.reset(raw);
    // No slaves (or no bonding folder): the bond is not configured.
    if (n <= 0) {
        pInfo->mode = KIVO_NET_BOND_NONE;
        return 0;
    }
    // Adding one by one also sorts the ports and rejects duplicates.
    for (int i = 0; i < list->nItem; ++i) {
        if (KIVONetLinkAggrOptSlaveAdd(pInfo, KVLIBCSzListGet(list.get(), i)) != 0)
            return -1;
    }
    if (ReadMode(pInfo->szName, &pInfo->mode) != 0)
        return -1;
    // In other modes noPartner keeps the 0 from the memset.
    if (pInfo->mode == KIVO_NET_BOND_8023AD)
        pInfo->noPartner = HasPartner(pInfo->szName) ? 0 : 1;
    return 0;
}

/*
 * Picks one interface from the logical view, by configured address or by position, and fills in
 * its details. FindCard lists and selects under the shared host lock; KIVONetGetCard1 then copies
 * name, MAC and link state and has KIVONetGetIfIpConfig add the address settings. The result is 1
 * for found, 0 for no match and -1 for an error.
 */
#include <cstring>
#include <new>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_net.h"
#include "kvlib_error.h"

namespace {

// The entry of the logical view the caller asked for; -1 error, 0 none, 1 found.
int FindCard(int index, const char *szAddr, KIVONETIFINFO &found)
{
    kivo::NamedLock lock(kivo::net::kHostShared, kivo::net::kLockTimeoutSec);
    if (!lock)
        return -1;
    std::vector<KIVONETIFINFO> list;
    try {
        list.resize(KIVO_NET_MAX_IF);
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    const int n = KVLIBNetGetInterfaceInfo(list.data(), KIVO_NET_MAX_IF, KIVO_NET_LIST_LOGICAL);
    if (n == 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d): ", "KIVONetGetCard1", 80, "%s", "No interface.");
        return 0;
    }
    if (n < 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d): ", "KIVONetGetCard1", __LINE__, "%s", "Get interface info fail.");
        return -1;
    }
    // An address takes precedence and index is then ignored. The text must match the configured
    // one character for character.
    if (szAddr) {
        for (int i = 0; i < n; ++i) {
            char configured[20] = {};
            if (KIVOLnxGetIP(list[i].szName, configured, sizeof configured) == 1 &&
                std::strcmp(configured, szAddr) == 0) {
                found = list[i];
                return 1;
            }
        }
        return 0;
    }
    if (index >= n)
        return 0;
    // The listing is sorted by name, so index 0 is the first name in strcmp order, not the first
    // the kernel reports.
    found = list[index];
    return 1;
}

}  // namespace

extern "C" int KIVONetGetCard1(int index, const char *szAddr, PKIVONETINFO pInfo)
{
    if (!pInfo || (!szAddr && (index < 0 || index >= KIVO_NET_MAX_IF))) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    KIVONETIFINFO card;
    const int r = FindCard(index, szAddr, card);
    if (r != 1)
        return r;
    std::memset(pInfo, 0, sizeof *pInfo);
    std::memcpy(pInfo->szName, card.szName, sizeof pInfo->szName);
    std::memcpy(pInfo->MAC, card.MAC, sizeof pInfo->MAC);
    // The listing stores 2 for a running link and 0 otherwise; here that becomes 1 or 0.
    pInfo->linkUp = card.linkState == 2 ? 1 : 0;
    // Outside the listing's lock: the DHCP test may have to take it exclusive.
    return KIVONetGetIfIpConfig(pInfo->szName, pInfo) == 0 ? 1 : -1;
}

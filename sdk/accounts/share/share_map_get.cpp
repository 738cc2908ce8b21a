/*
 * Rebuilds a share record from its section in the rights map, found by share name or by guid. A
 * name's section may hold just a link to the guid's section, which holds the settings. The result
 * is 1 for a share that does not exist now, 2 for one that does, 0 when the map has nothing usable
 * and -1 on failure.
 */
#include <cstdio>
#include <cstring>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_file.h"

using namespace kivo::share;

namespace {

// bFollow: a "guid" link is followed once; links of links are not, since the
// map is a file anyone with the shares' rights can have edited into a cycle.
int MapGet(const char *szKey, PKIVOSHARE *ppShare, bool bFollow)
{
    SzHash section(KVLIBCSzHashAlloc(1024));
    if (!section) {
        KIVO_LOG(LOG_ERR, "Failed to allocate hash, errno=0x%04X", KVLIBCErrGet());
        return -1;
    }
    // A map that does not exist is an ordinary case and counts as no entry.
    if (access(SZF_SHARE_RIGHT_MAP, F_OK) != 0)
        return 0;
    const int got = KVLIBCFileGetSection(SZF_SHARE_RIGHT_MAP, szKey, section.addr());
    if (got < 0) {
        KIVO_LOG(LOG_ERR, "Failed to get %s from %s, errno=0x%04X", szKey, SZF_SHARE_RIGHT_MAP, KVLIBCErrGet());
        return -1;
    }
    if (got == 0)
        return 0;
    if (const char *guid = KVLIBCSzHashGetValue(section.get(), "guid"); guid && bFollow)
        return MapGet(guid, ppShare, false);
    const char *display = KVLIBCSzHashGetValue(section.get(), "display name");
    if (!display)
        return 0;
    char szName[KIVO_SHARE_KEY_SIZE];
    std::snprintf(szName, sizeof szName, "%s", display);
    Share now;
    const bool exists = KIVOShareGet(szName, now.addr()) == 0;
    PKIVOSHARE p = ShareAllocFromConf(szName, section.get());
    if (!p) {
        KIVO_LOG(LOG_ERR, "Failed to ShareAllocFromConf(%s), kivoerr=0x%04X", szName, KVLIBCErrGet());
        return -1;
    }
    *ppShare = p;
    // The caller gets the record here too, and must free it although an error code is set.
    if (exists) {
        KVLIBC_ERR_SET(ERR_SHARE_EXISTS);
        return 2;
    }
    return 1;
}

}  // namespace

extern "C" int KIVOShareMapGet(const char *szNameOrGuid, PKIVOSHARE *ppShare)
{
    if (!szNameOrGuid || !*szNameOrGuid || !ppShare) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return NoThrow([&] { return MapGet(szNameOrGuid, ppShare, true); });
}

/*
 * Sets up a service known by its share name. A linked service keeps its volume and any other gets
 * one chosen for it; KIVOServiceSet then does the work.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// The share name can differ from the name in the service row: "printer" is id 8, whose row says
// "spool".
struct ShareService {
    const char *share;
    int id;
};

// By share name, as callers name the services; case matters.
const ShareService kByShare[] = {
    {"web", 1},   {"photo", 2},   {"NetBackup", 3}, {"download", 4},     {"video", 5},  {"music", 6},
    {"mysql", 7}, {"printer", 8}, {"surveillance", 9}, {"homes", 10}, {"pgsql", 11},
};

}  // namespace

extern "C" int KIVOServiceShareSetByName(const char *szShareName)
{
    if (!KVLIBC_CHECK_ARG(szShareName, "((void *)0) != szShareName"))
        return -1;
    int id = 0;
    for (const ShareService &s : kByShare)
        if (std::strcmp(s.share, szShareName) == 0)
            id = s.id;
    if (!id)
        return -1;
    KIVOSERVICEINFO svc;
    if (KIVOServiceSettingGet(id, &svc) < 0)
        return -1;
    char vol[52] = "";
    // Passing the current volume means no move and no new link, just a missing folder made again.
    if (svc.linked)
        std::memcpy(vol, svc.szVolume, sizeof vol);
    else if (KIVOServiceNewVolumeDecide(&svc, vol, sizeof vol) <= 0)
        return -1;
    if (KIVOServiceSet(id, vol) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to set service share %s: volume = %s", szShareName, vol);
        return -1;
    }
    return 0;
}

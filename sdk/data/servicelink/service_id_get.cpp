/*
 * Turns a share name into the id of the supported service that keeps its data there. Bad or
 * unknown names and unsupported services give 0, so callers test for an id above 0.
 */
#include <strings.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOServiceIdGet(const char *szShareName)
{
    if (!szShareName || !*szShareName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    // Only these services keep their data in a share of their own name.
    static const struct {
        const char *share;
        int id;
    } kShares[] = {{"web", 1},   {"photo", 2}, {"NetBackup", 3},    {"video", 5},
                   {"music", 6}, {"surveillance", 9}, {"homes", 10}};
    for (const auto &s : kShares) {
        // Case is ignored here: "Photo" gives 2 just like "photo".
        if (strcasecmp(szShareName, s.share) != 0)
            continue;
        KIVOSERVICEINFO info;
        KIVOServiceSettingGet(s.id, &info);
        return info.id == s.id && info.supported == 1 ? s.id : 0;
    }
    return 0;
}

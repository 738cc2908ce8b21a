/*
 * Finds the first unused share name by adding _1 to _99 to a base: if photo_1 exists, photo_2 is
 * tried next. The caller frees the result; null means that no name was found.
 */
#include <cstdio>
#include <cstring>
#include <syslog.h>

#include "kivo_backup.h"
#include "kivo_cxx/log.h"
#include "kivo_sdk_error.h"
#include "kivo_share.h"
#include "kvlib_error.h"

extern "C" char *KIVOBkpGetFreeShareName(const char *szBase)
{
    if (!szBase || !*szBase)
        return nullptr;
    for (int n = 1; n <= 99; ++n) {
        char name[524];
        std::snprintf(name, sizeof name, "%s_%d", szBase, n);
        PKIVOSHARE share = nullptr;
        if (KIVOShareGet(name, &share) == 0) {
            KIVOShareFree(share);
            continue;
        }
        // Only this error shows that the name is free; any other lookup failure ends the search.
        if (KVLIBCErrGet() == ERR_SHARE_NOT_FOUND)
            return strdup(name);
        KIVO_LOG_BARE(LOG_ERR, "KIVOShareGet() failed!! szShare=[%s], kivoerr=[0x%04X]", name, KVLIBCErrGet());
        return nullptr;
    }
    return nullptr;
}

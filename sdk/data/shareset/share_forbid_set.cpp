/*
 * Closes a share to clients by storing its record as forbidden and reloading the file services.
 */
#include <unistd.h>

#include "internal.h"
#include "kivo_service.h"

namespace kivo::shareset {

int ShareForbidSet(PKIVOSHAREDB pShareDb, PKIVOSHARE pShare, const char *szName)
{
    // The flag stays in the caller's record, even on failure.
    pShare->statusFlags |= KIVO_SHARE_STATUS_FORBIDDEN;
    if (KIVOShareDBSet(pShareDb, szName, pShare) != 0 || KIVOShareDBDump(pShareDb) != 0)
        return -1;
    ::sleep(1);
    KIVOServiceFileServicesReload();
    return 0;
}

}  // namespace kivo::shareset

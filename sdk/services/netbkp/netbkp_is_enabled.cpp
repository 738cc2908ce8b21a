/*
 * Reads the runnetbkp setting under a lock and returns 1 for "yes" in any letter case; failing to
 * get the lock counts as off.
 */
#include <strings.h>

#include "kivo_netbkp.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"

extern "C" int KIVONetBkpIsEnabled(void)
{
    if (KVLIBCFileLock(KVLIB_LOCK_INFO_SH, 3) != 0)
        return 0;
    char value[20] = {};
    const int on = KVLIBCFileGetKeyValue("/etc/kivoinfo.conf", "runnetbkp", value, sizeof value,
                                         0) > 0 &&
                   strcasecmp(value, "yes") == 0;
    KVLIBCFileUnlock(KVLIB_LOCK_KIVOINFO);
    return on;
}

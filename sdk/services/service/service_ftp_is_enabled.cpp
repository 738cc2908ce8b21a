/*
 * Reads the runftpd key under a file lock and gives 1 only for "yes" in either case; a failed lock
 * or missing key gives 0.
 */
#include <strings.h>

#include "kivo_service.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"

extern "C" int KIVOServiceFTPIsEnabled(void)
{
    if (KVLIBCFileLock(KVLIB_LOCK_INFO_SH, 10) != 0)
        return 0;
    char value[16] = {};
    const int on = KVLIBCFileGetKeyValue("/etc/kivoinfo.conf", "runftpd", value, sizeof value, 0) >
                       0 &&
                   strcasecmp(value, "yes") == 0;
    KVLIBCFileUnlock(KVLIB_LOCK_KIVOINFO);
    return on;
}

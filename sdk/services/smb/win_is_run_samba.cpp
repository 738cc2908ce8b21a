// Kept below the accounts library: the service control asks it too.
#include <strings.h>

#include "kivo_smb.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"

extern "C" int KIVOWinIsRunSamba(void)
{
    if (KVLIBCFileLock(KVLIB_LOCK_INFO_SH, 10) != 0)
        return 0;
    char szValue[20] = "";
    const int r = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "runsamba", szValue, sizeof szValue, 0);
    KVLIBCFileUnlock(KVLIB_LOCK_KIVOINFO);
    return r > 0 && strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}

#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"

extern "C" int KVLIBCINFOSetKeyValue(const char *szKey, const char *szValue)
{
    if (!szKey || !szValue) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Many processes rewrite the settings file; the lock keeps their
    // read-modify-write cycles from overwriting one another.
    if (KVLIBCFileLock(KVLIB_LOCK_INFO_EX, 5) != 0)
        return -1;
    int set = KVLIBCFileSetKeyValue(KVLIB_SZF_KIVOINFO, szKey, szValue, KVLIB_SZ_KIVOINFO_FORMAT);
    int unlocked = KVLIBCFileUnlock(KVLIB_LOCK_KIVOINFO);
    return set < 0 || unlocked != 0 ? -1 : 0;
}

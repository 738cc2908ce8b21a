/*
 * Passes a user's name and password change on to network backup; where the system does not support
 * netbkp there is nothing to do and it returns 0.
 */
#include "kivo_cxx/log.h"
#include "kivo_user_set.h"
#include "kvlib_error.h"
#include "kvlib_settings.h"

extern "C" int USERINetBackupUpdate(const char *szOldName, const char *szNewName, const char *szPasswd)
{
    if (KVLIBCConfIsSupport("netbkp") != 1)
        return 0;
    if (NetBackupAuthUserSet(szOldName, szNewName, szPasswd) != 0) {
        KIVO_LOG(LOG_ERR, "NetBackupAuthUserSet [%s] failed. kivoerr=0x%04X", szOldName ? szOldName : "",
                 KVLIBCErrGet());
        return -1;
    }
    return 0;
}

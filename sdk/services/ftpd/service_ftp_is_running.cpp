/*
 * Looks for the ftpd process only if the setting enables it, holding one lock across both checks.
 */
#include "kivo_cxx/named_lock.h"
#include "kivo_netd.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"

extern "C" int KIVOServiceFTPIsRunning(void)
{
    kivo::NamedLock lock(KVLIB_LOCK_INFO_SH, 5);
    if (!lock)
        return -1;
    int ret = 0;
    if (KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO, "runftpd", "yes", 0) == 1) {
        const int n = KVLIBCPs("ftpd", nullptr, 0);
        ret = n > 0 ? 1 : n < 0 ? -1 : 0;
    }
    // A failed release overrides the answer: even ret 1 becomes -1.
    return lock.Release() != 0 ? -1 : ret;
}

/*
 * Stamps the cache with the modification time of the open file fd, the time later compared to find
 * a stale cache.
 */
#include <cerrno>
#include <sys/stat.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int ShareDbConfSyncTimeSet(PKVLIBBDB pDb, int fd)
{
    struct stat st;
    if (!pDb || fstat(fd, &st) != 0) {
        KIVO_LOG(LOG_ERR, "stat() [%s] failed, errno=%d/%m", SZF_SHARE_CONF, errno);
        // A null pDb short-circuits the fstat, hence the two codes.
        KVLIBC_ERR_SET(pDb ? ERR_STAT_FAILED : ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KVLIBCBdbConfSyncTimeSet(pDb, st.st_mtime) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbConfSyncTimeSet() failed!! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    return 0;
}

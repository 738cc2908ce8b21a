/*
 * Tells whether the volume that holds a share's file index database has at least 10 MiB available:
 * 1 if so, 0 if not, -1 when the volume cannot be found or queried.
 */
#include <sys/stat.h>
#include <sys/statfs.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_ea.h"
#include "kivo_sdk_error.h"
#include "kivo_share.h"
#include "kvlib_error.h"

extern "C" int KIVOIndexFindexIsSpaceEnough(const char *szSharePath)
{
    if (!szSharePath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char db[4096], vol[4096];
    if (EAPath(0, szSharePath, SZ_FINDEX_DB, db, sizeof db) != 0 || KIVOShareVolPathGet(db, vol, sizeof vol) != 0)
        return -1;
    struct stat st;
    if (stat(vol, &st) != 0) {
        KVLIBC_ERR_SET(ERR_VOLUME_NOT_MOUNTED);
        return -1;
    }
    struct statfs fs;
    if (statfs(vol, &fs) != 0) {
        KIVO_LOG(LOG_ERR, "statfs(%s) fail %m", vol);
        return -1;
    }
    // The block count is widened before multiplying, so large volumes do not overflow 32 bits.
    // With 4096-byte blocks the limit is 2560 blocks.
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_bsize >= 10485760ull ? 1 : 0;
}

/*
 * Compares an open share cache with the cache file and smb.conf, and exchanges the handle when it
 * is out of date. A missing or undersized cache file, or a time that no longer matches smb.conf,
 * leads to a rebuild and a reopening. The result is 0 when the handle can stay, 1 when *ppDb was
 * replaced and -1 on failure.
 */
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/log.h"

using namespace kivo::share;

extern "C" int KIVOShareDBCheckAndRebuild(PKIVOSHAREDB *ppDb)
{
    if (!ppDb || !*ppDb || !(*ppDb)->pDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    bool rebuild = false;
    struct stat st;
    if (stat(SZF_SHARE_DB, &st) != 0) {
        KIVO_LOG(LOG_ERR, "stat(%s) failed, so rebuild db. (errno=%s)", SZF_SHARE_DB, std::strerror(errno));
        rebuild = true;
    } else if (st.st_size < kMinDbSize) {
        KIVO_LOG(LOG_ERR, "st_size(%s)=%lld, so rebuild db.", SZF_SHARE_DB, static_cast<long long>(st.st_size));
        rebuild = true;
    } else {
        // A handle marked 1 belongs to a file already replaced, so it skips the time check and the
        // rebuild and is only reopened.
        const int deprecated = KVLIBCBdbDeprecatedGet((*ppDb)->pDb);
        if (deprecated < 0)
            return -1;
        if (deprecated != 1) {
            // In a user or group set, the smb.conf it staged is the one to match.
            struct stat conf;
            if (stat(kivo::accounts::ReadPath(SZF_SHARE_CONF).c_str(), &conf) != 0) {
                const int e = errno;
                KVLIBC_ERR_SET(e == EACCES   ? ERR_PERMISSION_DENIED
                               : e == ENOMEM ? ERR_OUT_OF_MEMORY
                               : e == ENOENT ? ERR_NO_RECORD
                                             : ERR_STAT_FAILED);
                return -1;
            }
            const int stale = KVLIBCBdbIsNeedToRebuild((*ppDb)->pDb, conf.st_mtime);
            if (stale < 0)
                return -1;
            if (stale == 0)
                return 0;
            rebuild = true;
        }
    }
    if (rebuild) {
        if (KIVOShareDBRebuild() != 0)
            return -1;
        // Every process that still has the replaced file open learns to reopen.
        if (KVLIBCBdbDeprecatedSet((*ppDb)->pDb, 1) != 0)
            return -1;
    }
    // The old handle is closed only once the new one is ready, so after a failure here *ppDb is
    // still open.
    if (KIVOShareDBOpenFile(ppDb, SZF_SHARE_DB) < 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    return 1;
}

/*
 * Creates a share or changes an existing one, depending on whether an old name is given. The
 * request is checked first, then the file index is paused or removed, the PRE plugins run, and the
 * record is changed and dumped under the exclusive share lock. After that come the follow-ups and
 * the POST plugins. Errors are captured where they happen and put back at the end, so that cleanup
 * calls cannot hide them. A failed set also switches the index back.
 */
#include <cstring>

#include "internal.h"
#include "kivo_afp.h"
#include "kivo_backup.h"
#include "kivo_copy.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_cxx/raii.h"
#include "kivo_index.h"
#include "kvlib_exec.h"
#include "kvlib_lock.h"
#include "kvlib_unicode.h"

namespace kivo::shareset {
namespace {

using Share = BlockOwner<KIVOSHARE, KIVOShareFree>;

// How the set switched the share's file index before it changed anything,
// so that a failed set can switch it back.
enum class IndexChange { kNone, kRemoved, kStopped };

// Takes null as "no index", so the create case needs no test of its own for a missing old record.
bool HasIndex(const KIVOSHARE *p)
{
    return p && (p->statusFlags & KIVO_SHARE_STATUS_FILE_INDEX);
}

// The upper-cased key's length without its NUL, or -1 (0x0D00 when empty).
int UpperKey(const char *szName, char (&key)[KIVO_SHARE_KEY_SIZE])
{
    const int n = KVLIBCUnicodeUTF8StrUpper(szName, key, sizeof key);
    // A result that does not fit the key buffer is refused, so a cut key is never looked up.
    if (n < 0 || n >= static_cast<int>(sizeof key))
        return -1;
    if (n == 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return n;
}

// The names, the change and the dump: under the share lock with the cache
// open, so that no other writer sees the cache and smb.conf apart.
int SetLocked(PKIVOSHAREDB pDb, const char *szOldName, PKIVOSHARE pShare, KIVOCOPYOPTION *pOpt)
{
    char key[KIVO_SHARE_KEY_SIZE];
    const int n = UpperKey(pShare->szName, key);
    if (n < 0)
        return -1;
    const bool exists = KIVOShareDBCheckExists(pDb, key, n) == 1;
    // Names are compared without case: "Photo" to "photo" is a change of the same share, which
    // must exist. A null old name is never the same name, so creating a share that exists is
    // refused here, as is renaming onto another share.
    const bool sameName = szOldName && KVLIBCUnicodeUTF8StrCaseCmp(szOldName, pShare->szName) == 0;
    if (!sameName && exists) {
        KVLIBC_ERR_SET(ERR_SHARE_EXISTS);
        return -1;
    }
    if (sameName && !exists) {
        KVLIBC_ERR_SET(ERR_SHARE_NOT_FOUND);
        return -1;
    }
    if (szOldName && !sameName) {
        char oldKey[KIVO_SHARE_KEY_SIZE];
        const int m = UpperKey(szOldName, oldKey);
        if (m < 0)
            return -1;
        // In a real rename the new name has been found free above; the old one must still be in
        // the cache, as it was read before the lock was taken.
        if (KIVOShareDBCheckExists(pDb, oldKey, m) != 1) {
            KVLIBC_ERR_SET(ERR_SHARE_NOT_FOUND);
            return -1;
        }
    }
    // Writes into the caller's record, before it is stored.
    pShare->statusFlags |= KIVOShareNameFlagsGet(pShare->szName);
    const int r = szOldName ? ShareModify(pDb, szOldName, pShare, pOpt) : ShareCreate(pDb, pShare);
    // The dump runs only after a successful change. Past this point the set stands, so failures in
    // the steps below are logged and do not change the result.
    if (r != 0 || KIVOShareDBDump(pDb) != 0)
        return -1;
    if (!szOldName) {
        if (KIVOShareMapSet(pShare->szName, pShare, nullptr) != 0)
            KIVO_LOG(LOG_ERR, "Failed to set share right map: [%s], errno=0x%04X", pShare->szName, KVLIBCErrGet());
        return 0;
    }
    if (KIVOShareMapSet(szOldName, pShare, nullptr) != 0)
        KIVO_LOG(LOG_ERR, "Failed to set share right map: old name: %s, new name: %s, errno=0x%04X", szOldName,
                 pShare->szName, KVLIBCErrGet());
    if (KIVOAFPTimeMachineSet(szOldName, pShare->szName) != 0)
        KIVO_LOG(LOG_ERR, "Failed to rename time machine share: old: %s, new name: %s, errno=0x%04X", szOldName,
                 pShare->szName, KVLIBCErrGet());
    return 0;
}

void SetAclDefault(const KIVOSHARE *p)
{
    KVLIBCExec("/usr/kivo/bin/kivoacltool", "-set-share-default-perm", p->szPath, nullptr, nullptr);
}

// What follows a successful set: the set is done by then, so nothing here
// changes its result.
void FollowUps(const KIVOSHARE *pOld, const KIVOSHARE *pShare)
{
    const bool locked = IsLockedEncrypted(pShare);
    if (!pOld) {
        if (HasIndex(pShare) && !locked)
            KIVOShareFindexSet(SHARE_FINDEX_CREATE, pShare->szName);
        if (pShare->statusFlags & KIVO_SHARE_STATUS_ACL)
            SetAclDefault(pShare);
        return;
    }
    // A newly wanted index is created, and one that was there before is resumed, which undoes the
    // pause made in Set. A locked encrypted share gets neither.
    if (!HasIndex(pOld) && HasIndex(pShare) && !locked)
        KIVOShareFindexSet(SHARE_FINDEX_CREATE, pShare->szName);
    else if (HasIndex(pOld) && HasIndex(pShare) && !locked)
        KIVOIndexFindexNotify(pShare->szName, KIVO_FINDEX_RESUME);
    // Only the change from no ACL to ACL applies the default permissions; a share that already had
    // the flag keeps what it has.
    if (!(pOld->statusFlags & KIVO_SHARE_STATUS_ACL) && (pShare->statusFlags & KIVO_SHARE_STATUS_ACL))
        SetAclDefault(pShare);
    // Only a change of volume counts: "/volume1/video" to "/volume2/video" is notified, a move
    // within "/volume1" is not.
    if ((pShare->statusFlags & KIVO_SHARE_STATUS_MEDIA) && std::strcmp(pOld->szPath, pShare->szPath) != 0) {
        char oldVol[64], newVol[64];
        if (KIVOShareVolPathGet(pOld->szPath, oldVol, sizeof oldVol) != 0 ||
            KIVOShareVolPathGet(pShare->szPath, newVol, sizeof newVol) != 0)
            KIVO_LOG(LOG_ERR, "Illegal path old:[%s], new:[%s]", pOld->szPath, pShare->szPath);
        else if (std::strcmp(oldVol, newVol) != 0)
            KIVOEAIndexNotify(pShare->szPath, nullptr, 3);
    }
}

// The change under the exclusive share lock: 0, or -1 with the failure's
// error state in err.
int SetUnderLock(const char *szOldName, PKIVOSHARE pShare, KIVOCOPYOPTION *pOpt, kivo::ErrState &err)
{
    kivo::LockGuard lock(KVLIB_LOCK_SMB, true);
    if (!lock) {
        err.Take();
        return -1;
    }
    int ret = -1;
    PKIVOSHAREDB pDb = KIVOShareDBOpen();
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        err.Take();
    } else {
        // Closes the database at the end of this block, which is before the lock is released
        // below. The error state is taken before the close runs, so the close cannot replace it.
        kivo::ScopeExit close([pDb] { KIVOShareDBClose(pDb); });
        ret = SetLocked(pDb, szOldName, pShare, pOpt);
        if (ret != 0)
            err.Take();
    }
    // A lock that cannot be released turns a successful change into a failure. If the change had
    // already failed, its own error is kept.
    if (lock.Release() != 0 && ret == 0) {
        err.Take();
        ret = -1;
    }
    return ret;
}

int Set(const char *szOldName, PKIVOSHARE pShare, KIVOCOPYOPTION *pOpt)
{
    if (!pShare || !pShare->szName || !pShare->szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!BlKVLIBIsShareName(pShare->szName)) {
        KIVO_LOG(LOG_ERR, "Bad BlKVLIBIsShareName with %s", pShare->szName);
        KVLIBC_ERR_SET(ERR_SHARE_NAME);
        return -1;
    }
    // Folders are made, opened up and removed as root: only share folders.
    if (!IsShareFolderPath(pShare->szPath))
        return -1;
    Share old;
    // An unknown old name ends the set here, before the index or the plugins are touched.
    if (szOldName && KIVOShareGet(szOldName, old.addr()) != 0)
        return -1;
    if (!ShareVolumeIsWritable(pShare->szPath) || (old && !ShareVolumeIsWritable(old.get()->szPath)))
        return -1;
    const KIVOSHARE *pOld = old.get();
    // Free space is asked for only when the index is new to the share. An answer of 0 means too
    // little room and gets an error code here; a negative one returns without setting one.
    if (HasIndex(pShare) && !HasIndex(pOld)) {
        const int enough = KIVOIndexFindexIsSpaceEnough(pShare->szPath);
        if (enough <= 0) {
            if (enough == 0)
                KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            return -1;
        }
    }
    IndexChange index = IndexChange::kNone;
    // This happens before the change, while the share still answers to its old name. What was done
    // is kept in index, for the way back.
    if (pOld && HasIndex(pOld) && !HasIndex(pShare)) {
        KIVOShareFindexSet(SHARE_FINDEX_REMOVE, szOldName);
        index = IndexChange::kRemoved;
    } else if (pOld && HasIndex(pOld) && HasIndex(pShare) && !IsLockedEncrypted(pOld)) {
        KIVOIndexFindexNotify(szOldName, KIVO_FINDEX_PAUSE);
        index = IndexChange::kStopped;
    }

    SHARE_SET_PLUGIN_DATA plugin{};
    // The plugin data takes over the old record, which SharePluginExit frees. pOld still points to
    // it until then and must not be used after that call.
    plugin.pOld = old.release();
    plugin.pNew = pShare;
    int ret = -1;
    kivo::ErrState err;
    if (SharePluginInit(&plugin) == 0) {
        // A failing PRE plugin is logged and does not stop the set.
        if (SharePluginRun(&plugin, PLUGIN_PHASE_PRE) != 0)
            KIVO_LOG(LOG_ERR, "Fail to execute share plugin (PRE)");
        ret = SetUnderLock(szOldName, pShare, pOpt, err);
        if (ret == 0 && plugin.pOld && KIVOBackupS2SWatchedShareUpdate(plugin.pOld, pShare) != 0)
            KIVO_LOG(LOG_ERR, "Failed to update S2S watched share. remove share:[%s], add share:[%s]",
                     plugin.pOld->szName, pShare->szName);
        if (ret == 0)
            FollowUps(plugin.pOld, pShare);
        // Stored before the POST run, which passes it on as RESULT; the PRE run sees the initial
        // 0.
        plugin.result = ret;
        if (SharePluginRun(&plugin, PLUGIN_PHASE_POST) != 0)
            KIVO_LOG(LOG_ERR, "Fail to execute share plugin (POST)");
    } else {
        err.Take();
    }
    SharePluginExit(&plugin);

    // The old name is used since the change did not go through. err.Put() comes last because the
    // index calls may set errors of their own.
    if (ret != 0) {
        if (index == IndexChange::kRemoved)
            KIVOShareFindexSet(SHARE_FINDEX_CREATE, szOldName);
        else if (index == IndexChange::kStopped)
            KIVOIndexFindexNotify(szOldName, KIVO_FINDEX_RESUME);
        err.Put();
    }
    return ret;
}

}  // namespace
}  // namespace kivo::shareset

extern "C" int KIVOShareSet(const char *szOldName, PKIVOSHARE pShare, struct _tag_KIVOCOPYOPTION *pOpt)
{
    // Callers may be plain C, which cannot handle a C++ exception, so running out of memory
    // becomes an error code.
    try {
        return kivo::shareset::Set(szOldName, pShare, pOpt);
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}

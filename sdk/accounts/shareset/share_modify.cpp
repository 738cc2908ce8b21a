/*
 * Changes a share's record and carries its data along: to another path or volume, into encryption
 * or out of it. Prepare compares the old and new records and, for encryption, sets the old folder
 * aside and mounts the new one. MoveData copies the data or leaves a rename for later, Store puts
 * data and record in place, and FollowUps adjusts settings, links and keys. The progress flags
 * tell Restore what to undo when one of the first three fails; after Store there is no way back.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ftw.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_copy.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/volume_move_lock.h"
#include "kivo_ea.h"
#include "kivo_fs.h"
#include "kivo_nfs.h"
#include "kivo_service.h"
#include "kivo_service_link.h"
#include "kivo_share_enc.h"
#include "kivo_usb_copy.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_unicode.h"

namespace kivo::shareset {
namespace {

using Share = BlockOwner<KIVOSHARE, KIVOShareFree>;

// Both bits set mean a locked share; the encrypted bit alone means one whose folder is open.
constexpr unsigned kEncBits = KIVO_SHARE_STATUS_LOCKED | KIVO_SHARE_STATUS_ENCRYPTED;

bool IsOpenEncrypted(const KIVOSHARE *p)
{
    return (p->statusFlags & kEncBits) == KIVO_SHARE_STATUS_ENCRYPTED;
}
bool IsEncrypted(const KIVOSHARE *p)
{
    return (p->statusFlags & KIVO_SHARE_STATUS_ENCRYPTED) != 0;
}

// The name is passed apart from the record because a key rename needs both: the new name here and
// the old share in pShare.
int EncAction(int action, const char *szName, PKIVOSHARE pShare, int keyMode)
{
    KIVOSHAREENCINFO enc{};
    std::snprintf(enc.szShareName, sizeof enc.szShareName, "%s", szName);
    enc.pShare = pShare;
    enc.keyBytes = static_cast<uint16_t>(pShare->lenEncKey);
    enc.keyMode = keyMode;
    return KIVOShareEncryptionAction(action, &enc);
}

// Asks for the lower folder, where the encrypted data lie. On failure, out keeps its former value.
bool EncPath(PKIVOSHARE pShare, std::string &out)
{
    KIVOSHAREENCINFO enc{};
    std::snprintf(enc.szShareName, sizeof enc.szShareName, "%s", pShare->szName);
    enc.pShare = pShare;
    enc.keyBytes = static_cast<uint16_t>(pShare->lenEncKey);
    if (KIVOShareEncryptionAction(SHARE_ENC_PATH_GET, &enc) != 0) {
        KIVO_LOG(LOG_ERR, "get encpath [%s] failed.", pShare->szName);
        return false;
    }
    out = enc.szEncPath;
    return true;
}

// The follow-ups of a rename in the device settings (steps 8 and 9).
int FollowRename(const KIVOSHARE *pOld, PKIVOSHARE pNew)
{
    struct {
        const char *support, *key, *failure;
        int type;
    } const dests[] = {
        {"sdcopy", "sdcopyfolder", "Failed to get SDCopy destination folder", USBCOPY_TYPE_SD},
        {"usbcopy", "usbcopyfolder", "Failed to get USBCopy destination folder", USBCOPY_TYPE_USB},
    };
    for (const auto &d : dests) {
        if (!KVLIBCConfIsSupport(d.support))
            continue;
        char value[KIVO_SHARE_KEY_SIZE] = "";
        if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, d.key, value, sizeof value, 0) < 0) {
            KIVO_LOG(LOG_ERR, "%s", d.failure);
            return -1;
        }
        // An absent key leaves value empty, which does not match a share's name. This comparison
        // is case-sensitive, the one for the FTP root below is not.
        if (std::strcmp(value, pOld->szName) == 0 && USBCopySetDestFolder(d.type, pNew) != 0) {
            KIVO_LOG(LOG_ERR, "%s", d.failure);
            return -1;
        }
    }
    char ftp[KIVO_SHARE_KEY_SIZE] = "";
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "ftpanonymousroot", ftp, sizeof ftp, 0) < 0 ||
        (KVLIBCUnicodeUTF8StrCaseCmp(ftp, pOld->szName) == 0 &&
         KVLIBCFileSetKeyValue(KVLIB_SZF_KIVOINFO, "ftpanonymousroot", pNew->szName, KVLIB_SZ_KIVOINFO_FORMAT) < 0)) {
        KIVO_LOG(LOG_ERR, "KVLIBCFileGetKeyValue failed!! kivoerr=[0x%04X]", KVLIBCErrGet());
        return -1;
    }
    char def[32] = "";
    const bool missing = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "defshare", def, sizeof def, 0) <= 0 || !def[0];
    const char *current = missing ? SZK_USBCOPY_FOLDER_DEFAULT : def;
    // If "defshare" is missing, the default folder counts as its value. So a missing key is
    // written with the new name when the default was the renamed share, else with the default
    // itself; a key naming another share is left alone.
    const char *write = std::strcmp(current, pOld->szName) == 0 ? pNew->szName : missing ? current : nullptr;
    if (write && KVLIBCFileSetKeyValue(KVLIB_SZF_KIVOINFO, "defshare", write, KVLIB_SZ_KIVOINFO_FORMAT) < 0)
        KIVO_LOG(LOG_ERR, "Failed to set key value(%s=\"%s\").", "defshare", write);
    return 0;
}

// One run of a share change. It owns the old record, but the database, the new record and the
// names stay the caller's and must outlive it. The flags are set as steps succeed, or before a
// step that may fail halfway, and Restore relies on them.
class Modify {
public:
    Modify(PKIVOSHAREDB pDb, const char *szOldName, PKIVOSHARE pNew, KIVOCOPYOPTION *pOpt)
        : db_(pDb), oldName_(szOldName), n_(pNew), opt_(pOpt)
    {
    }
    int Run();

private:
    int Prepare();
    int Encrypt();
    int MoveData();
    int Store();
    int FollowUps();
    // The share as it was, back in the cache and smb.conf; the data have
    // stayed at the old path.
    void Restore();
    void UndoEncrypt();

    PKIVOSHAREDB db_;
    const char *oldName_;
    PKIVOSHARE n_;
    KIVOCOPYOPTION *opt_;
    Share o_;
    // The old record's flags are changed on the way, for forbidding and for locking; this copy is
    // what Restore and Store go back to.
    unsigned oldFlags_ = 0;
    std::string p_;             // where the data come from
    // Stays at the copy into @tmp unless Encrypt has mounted the new folder, which is then filled
    // directly.
    int step_ = SHARE_MOVE_TO_TMP;
    bool decrypt_ = false, encrypt_ = false, mounts_ = false;
    bool forbidden_ = false;    // the old record was stored forbidden
    bool copied_ = false;       // a copy waits in @tmp
    bool renameAtEnd_ = false;  // one volume: the folder is renamed
    // Tells Restore under which name the cache now holds the share.
    bool stored_ = false;
    bool placed_ = false;       // the copy stands at the new path, the old tree too
    bool aside_ = false, mounted_ = false;  // encryption progress
    bool closed_ = false;       // decrypting: the open folder was unmounted
    // From the copy into @tmp until it is placed: another move into the
    // volume would clear that copy.
    std::optional<kivo::VolumeMoveLock> moveLock_;
};

int Modify::Prepare()
{
    if (KIVOShareDBGet(db_, oldName_, o_.addr()) != 0 || !o_) {
        KIVO_LOG(LOG_ERR, "Failed to get share naming %s", oldName_);
        return -1;
    }
    PKIVOSHARE o = o_.get();
    oldFlags_ = o->statusFlags;
    if (!o->szPath || !*o->szPath || !n_->szPath || !*n_->szPath) {
        KIVO_LOG(LOG_ERR, "There is no path configuration in share %s", o->szPath ? n_->szName : oldName_);
        KVLIBC_ERR_SET(ERR_NO_RECORD);
        return -1;
    }
    // Encrypted shares are left out because their open folder is itself a mount. A failed check is
    // logged and counts as no mount.
    if (!IsEncrypted(o)) {
        const int m = KIVOFSHasMountPoint(o->szPath);
        if (m < 0)
            KIVO_LOG(LOG_ERR, "Fail to check KIVOFSHasMountPoint(%s)" KIVO_ERR_STATE_FMT, o->szPath,
                     KIVO_ERR_STATE_ARGS);
        mounts_ = m == 1;
    }
    // Decryption needs an open old folder and a new record with the low four status bits clear;
    // encryption needs an old record without either encryption bit and a new one that is open.
    decrypt_ = IsOpenEncrypted(o) && !(n_->statusFlags & 0xF);
    encrypt_ = !(o->statusFlags & kEncBits) && IsOpenEncrypted(n_);
    p_ = o->szPath;
    if (encrypt_)
        return Encrypt();
    // A share that stays encrypted keeps its key, so the key length comes from the old record.
    if (!decrypt_ && IsEncrypted(n_))
        n_->lenEncKey = o->lenEncKey;
    return 0;
}

int Modify::Encrypt()
{
    PKIVOSHARE o = o_.get();
    if (ShareWriteBioCheckAndSet(n_->szPath) != 0)
        KIVO_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", n_->szPath);
    // The code is cleared so that what stands after the walk comes from the walk. A stop asked for
    // by ShareNameLengthCheck returns below without setting a code of its own.
    KVLIBCErrSetCode(0);
    const int walk = ::nftw(o->szPath, ShareNameLengthCheck, 20, FTW_ACTIONRETVAL | FTW_PHYS);
    if (walk == -1) {
        KIVO_LOG(LOG_ERR, "nftw failed");
        KVLIBC_ERR_SET(ERR_NOT_VOLUME_PATH);
        return -1;
    }
    if (walk == FTW_STOP)
        return -1;
    // Other file systems mounted below the folder cannot be moved into encryption with it, so the
    // share is refused before anything has been changed.
    if (mounts_) {
        KVLIBC_ERR_SET(ERR_NOT_SHARE_PATH);
        return -1;
    }
    o->statusFlags |= kEncBits;
    // Set before the call, so that Restore writes the old record back even if forbidding fails
    // halfway.
    forbidden_ = true;
    if (ShareForbidSet(db_, o, oldName_) != 0)
        return -1;
    // The old tree is set aside to free its path for the encrypted mount: at time 1000,
    // "/volume1/data" becomes "/volume1/data_bkp1000". From here p_ is the source of the copy.
    p_ = std::string(o->szPath) + "_bkp" + std::to_string(static_cast<long>(::time(nullptr)));
    if (::rename(o->szPath, p_.c_str()) != 0) {
        // errno is saved because setting the error code may change it, and the log line prints it
        // through %m.
        const int err = errno;
        KVLIBC_ERR_SET(err == EROFS ? ERR_READ_ONLY_FS : ERR_RENAME_FAILED);
        errno = err;
        KIVO_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", o->szPath, p_.c_str());
        return -1;
    }
    aside_ = true;
    if (KIVOEARename(o->szPath, p_.c_str(), -1, nullptr) != 0)
        return -1;
    n_->statusFlags |= KIVO_SHARE_STATUS_LOCKED;
    if (EncAction(SHARE_ENC_UNLOCK, n_->szName, n_, SHARE_ENC_MODE_KEYFILE) != 0) {
        KIVO_LOG(LOG_ERR, "decrypt share [%s] failed.", n_->szName);
        return -1;
    }
    mounted_ = true;
    step_ = SHARE_MOVE_DIRECT;
    return 0;
}

int Modify::MoveData()
{
    PKIVOSHARE o = o_.get();
    // Nothing has to move if the path is the same. Decryption goes on even then, as the data must
    // leave the encrypted folder; encryption does so because p_ is now the folder set aside.
    if (p_ == n_->szPath && !decrypt_)
        return 0;
    if (mounts_) {
        KVLIBC_ERR_SET(ERR_NOT_SHARE_PATH);
        return -1;
    }
    if (ShareWriteBioCheckAndSet(n_->szPath) != 0)
        KIVO_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", n_->szPath);
    char oldVol[64], newVol[64];
    if (KIVOShareVolPathGet(p_.c_str(), oldVol, sizeof oldVol) != 0 ||
        KIVOShareVolPathGet(n_->szPath, newVol, sizeof newVol) != 0) {
        KIVO_LOG(LOG_ERR, "Illegal path old:[%s], new:[%s]", p_.c_str(), n_->szPath);
        return -1;
    }
    // Within one volume a rename is enough, and it waits until Store has written the new record.
    // For example, "/volume1/a" to "/volume1/b" copies nothing.
    if (std::strcmp(oldVol, newVol) == 0 && step_ != SHARE_MOVE_DIRECT && !decrypt_) {
        renameAtEnd_ = true;
        return 0;
    }
    // A locked share has no open folder to copy from; FollowUps moves its lower folder instead.
    if (IsEncrypted(o) && KIVOShareCheckFolderState(p_.c_str()) != 1)
        return 0;
    // The share is stored forbidden before the copy starts. For a direct copy, Encrypt has done
    // this already.
    if (step_ != SHARE_MOVE_DIRECT) {
        forbidden_ = true;
        if (ShareForbidSet(db_, o, oldName_) != 0)
            return -1;
    }
    if (step_ != SHARE_MOVE_DIRECT) {
        moveLock_.emplace(n_->szPath);
        if (!*moveLock_) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to lock the moves into the volume of %s", n_->szPath);
            return -1;
        }
    }
    if (KIVOShareMove(p_.c_str(), n_->szPath, step_, opt_) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s", step_, p_.c_str(),
                 n_->szPath);
        return -1;
    }
    // A direct copy leaves nothing in @tmp to be placed or cleaned up.
    copied_ = step_ != SHARE_MOVE_DIRECT;
    return 0;
}

// The copy goes in place beside the old tree, then the new record is stored
// and written out, and only then the old tree goes: killed at any point,
// smb.conf names a folder that holds the whole share.
int Modify::Store()
{
    PKIVOSHARE o = o_.get();
    if (decrypt_ && copied_) {
        // The open folder is a mount: it is closed before the copy takes
        // its place, and the keys go only once the copy is there.
        o->statusFlags &= ~KIVO_SHARE_STATUS_LOCKED;
        // ShareEncLock returns 0 without unmounting when the record has the locked bit, so the bit
        // is cleared for the call. It sets the bit on success, which the next line takes back.
        const int locked = EncAction(SHARE_ENC_LOCK, o->szName, o, 0);
        o->statusFlags = oldFlags_;
        if (locked != 0)
            return -1;
        closed_ = true;
    }
    if (copied_) {
        copied_ = false;  // placed, or removed by the failed step
        if (ShareMoveFromTmp(p_.c_str(), n_->szPath, false) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to Move tmp data to new share: old path: %s, new path: %s", p_.c_str(),
                     n_->szPath);
            return -1;
        }
        // When the path is unchanged the copy has replaced the folder itself, so there is no
        // second tree to remove.
        placed_ = p_ != n_->szPath;
        moveLock_.reset();
    }
    CacheChangeBegin(db_);
    // Passing the old name makes KIVOShareDBSet delete that record and skip its test for an
    // existing share.
    if (KIVOShareDBSet(db_, oldName_, n_) != 0)
        return -1;
    stored_ = true;
    if (KIVOShareDBDump(db_) != 0)
        return -1;
    // The flag is cleared before the removal starts: from then on the new folder may be the only
    // whole copy, and Restore must not delete it. A failed removal is logged and does not undo the
    // change.
    if (placed_) {
        placed_ = false;
        if (SHAREIRemoveDir(p_.c_str(), 0) < 0)
            KIVO_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type=[0]", p_.c_str());
    }
    // A locked share has no folder to rename: its data move with the lower folder.
    if (renameAtEnd_ && !(IsEncrypted(o) && KIVOShareCheckFolderState(o->szPath) != 1)) {
        if (::rename(o->szPath, n_->szPath) != 0) {
            KVLIBC_ERR_SET(errno == EROFS ? ERR_READ_ONLY_FS : ERR_RENAME_FAILED);
            return -1;
        }
        KIVOEARename(o->szPath, n_->szPath, -1, nullptr);
    }
    return 0;
}

int Modify::FollowUps()
{
    PKIVOSHARE o = o_.get();
    // NFS rules name the folder, so they change with the path. An error there is only logged.
    const bool pathChanged = std::strcmp(o->szPath, n_->szPath) != 0;
    if (KVLIBCConfIsSupport("supportNFS") && pathChanged &&
        KIVONFSRuleChangePath("/etc/exports", o->szPath, n_->szPath) != 0)
        KIVO_LOG(LOG_ERR, "Failed to change path from %s to %s", o->szPath, n_->szPath);
    // A failure is remembered, but the service links and the keys are still brought up to date.
    int ret = FollowRename(o, n_);
    if (KIVOServiceShareUpdate(o->szName, n_->szName, n_->szPath) != 0)
        KIVO_LOG(LOG_ERR, "Failed to update service linke from %s to %s.", o->szName, n_->szName);
    if (decrypt_) {
        // The decrypted copy stands in the share folder already: the removal
        // takes the encrypted data to a scratch folder beside it, and the
        // keys go only once they are out of the way.
        std::string lower;
        // The lower folder is asked for first, while the keys are still there.
        if (!EncPath(o, lower))
            return -1;
        const std::string scratch = std::string(n_->szPath) + "_enc" + std::to_string(static_cast<long>(::time(nullptr)));
        // A plain copy of the struct: its strings still belong to the old record, and szPath
        // points into scratch, so both must live until the action returns.
        KIVOSHARE aside = *o;
        aside.szPath = const_cast<char *>(scratch.c_str());
        aside.statusFlags = oldFlags_ | KIVO_SHARE_STATUS_LOCKED;
        KIVOSHAREENCINFO enc{};
        std::snprintf(enc.szShareName, sizeof enc.szShareName, "%s", o->szName);
        std::snprintf(enc.szEncPath, sizeof enc.szEncPath, "%s", lower.c_str());
        enc.pShare = &aside;
        enc.keyBytes = static_cast<uint16_t>(o->lenEncKey);
        if (KIVOShareEncryptionAction(SHARE_ENC_KEY_REMOVE, &enc) != 0) {
            KIVO_LOG(LOG_ERR, "Delete old data failed.");
            ret = -1;
        }
        // The scratch folder holds the old data in case the action has left any there, and it goes
        // even when the key removal failed.
        if (KIVOShareCheckFolderState(scratch.c_str()) == 1 && SHAREIRemoveDir(scratch.c_str(), 0) < 0)
            KIVO_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type=[0]", scratch.c_str());
    } else if (encrypt_) {
        // The key is saved here unless the share has the auto-decrypt flag. A failure makes the
        // call return -1, but the share stays encrypted.
        if (!(n_->statusFlags & KIVO_SHARE_STATUS_AUTO_DECRYPT) &&
            EncAction(SHARE_ENC_KEY_SAVE, n_->szName, n_, SHARE_ENC_MODE_KEYFILE) != 0) {
            KIVO_LOG(LOG_ERR, "Key re-encrypt failed.");
            ret = -1;
        }
    } else if (IsEncrypted(o) && pathChanged) {
        // The share stays encrypted and its path changes, so the lower folder follows: by rename
        // within a volume, by a full move between two. The key is renamed only after the data have
        // arrived.
        std::string newLower, oldLower;
        if (!EncPath(n_, newLower) || !EncPath(o, oldLower))
            return -1;
        char oldVol[64] = "", newVol[64] = "";
        KIVOShareVolPathGet(oldLower.c_str(), oldVol, sizeof oldVol);
        KIVOShareVolPathGet(newLower.c_str(), newVol, sizeof newVol);
        const int moved = std::strcmp(oldVol, newVol) == 0
                              ? (::rename(oldLower.c_str(), newLower.c_str()) == 0 ? 0 : -1)
                              : KIVOShareMove(oldLower.c_str(), newLower.c_str(), SHARE_MOVE_ALL, opt_);
        if (moved != 0) {
            KIVO_LOG(LOG_ERR, "Failed to move data: old path: %s, new path: %s", oldLower.c_str(), newLower.c_str());
            return -1;
        }
        if (EncAction(SHARE_ENC_KEY_RENAME, n_->szName, o, 0) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to rename encrypted key [%s] -> [%s].", o->szName, n_->szName);
            return -1;
        }
    }
    return ret;
}

// Undoes Encrypt in reverse order: unmount the new folder, delete its lower folder, then bring the
// original tree back to its path.
void Modify::UndoEncrypt()
{
    PKIVOSHARE o = o_.get();
    if (mounted_) {
        // As in Store, ShareEncLock would skip the unmount if the locked bit were still set.
        n_->statusFlags &= ~KIVO_SHARE_STATUS_LOCKED;
        EncAction(SHARE_ENC_LOCK, n_->szName, n_, 0);
    }
    // What the mount wrote into the new lower folder is no data of the share.
    std::string lower;
    if (mounted_ && EncPath(n_, lower))
        SHAREIRemoveDir(lower.c_str(), 0);
    // rmdir takes away only an empty folder, so a folder that still holds something stays; the
    // rename back then fails and is logged, and the data remain at p_.
    if (aside_) {
        ::rmdir(o->szPath);
        if (::rename(p_.c_str(), o->szPath) == 0)
            KIVOEARename(p_.c_str(), o->szPath, -1, nullptr);
        else
            KIVO_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", p_.c_str(), o->szPath);
    }
}

void Modify::Restore()
{
    // The undo steps can set errors of their own; the caller is to see the one that caused the
    // failure.
    SavedError err;
    err.Take();
    PKIVOSHARE o = o_.get();
    if (copied_)
        KIVOShareMove(nullptr, n_->szPath, SHARE_MOVE_TMP_CLEAN, nullptr);
    // Reached only before Store begins to remove the old tree, since placed_ is cleared first.
    if (placed_)
        SHAREIRemoveDir(n_->szPath, 0);
    if (encrypt_)
        UndoEncrypt();
    // If the share was neither forbidden nor stored, its old record needs no writing back.
    if (forbidden_ || stored_) {
        // An unmounted folder is stored locked: its data wait in the lower folder.
        o->statusFlags = closed_ ? oldFlags_ | KIVO_SHARE_STATUS_LOCKED : oldFlags_;
        // Once stored, the share stands under its new name, so that is the record to replace.
        // Before that it is still under the old one.
        if (KIVOShareDBSet(db_, stored_ ? n_->szName : oldName_, o) != 0 || KIVOShareDBDump(db_) != 0)
            KIVO_LOG(LOG_ERR, "Failed to set share naming %s back", oldName_);
        else if (forbidden_)
            KIVOServiceFileServicesReload();
    }
    err.Put();
}

int Modify::Run()
{
    // The steps run in this order and the first failure stops the rest.
    if (Prepare() != 0 || MoveData() != 0 || Store() != 0) {
        // Without the old record nothing has been changed yet, so there is nothing to restore.
        if (o_)
            Restore();
        return -1;
    }
    // The share is in its new place under its new record from here on: a
    // setting that cannot follow fails the call, and the configuration is
    // written all the same so that it agrees with the cache.
    if (FollowUps() != 0) {
        // The error is kept across the dump, which may set another.
        SavedError err;
        err.Take();
        KIVOShareDBDump(db_);
        err.Put();
        return -1;
    }
    return 0;
}

}  // namespace

// Returns 0 or -1 with the error code set by the failing step. The caller's record may be changed
// on the way, in its status flags and key length, and on failure these changes can remain.
int ShareModify(PKIVOSHAREDB pShareDb, const char *szOldName, PKIVOSHARE pShare, struct _tag_KIVOCOPYOPTION *pOpt)
{
    return Modify(pShareDb, szOldName, pShare, pOpt).Run();
}

}  // namespace kivo::shareset

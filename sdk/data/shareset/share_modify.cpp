#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ftw.h>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "share_enc_internal.h"
#include "kivo_copy.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/volume_move_lock.h"
#include "kivo_ea.h"
#include "kivo_fs.h"
#include "kivo_nfs.h"
#include "kivo_service.h"
#include "kivo_service_link.h"
#include "kivo_share_enc.h"
#include "kivo_sdk_error.h"
#include "kivo_usb_copy.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_unicode.h"

namespace kivo::shareset {
namespace {

using Share = BlockOwner<KIVOSHARE, KIVOShareFree>;

constexpr unsigned kEncBits = KIVO_SHARE_STATUS_LOCKED | KIVO_SHARE_STATUS_ENCRYPTED;

bool IsOpenEncrypted(const KIVOSHARE *p)
{
    return (p->statusFlags & kEncBits) == KIVO_SHARE_STATUS_ENCRYPTED;
}
bool IsEncrypted(const KIVOSHARE *p)
{
    return (p->statusFlags & KIVO_SHARE_STATUS_ENCRYPTED) != 0;
}

int EncAction(int action, const char *szName, PKIVOSHARE pShare, int keyMode)
{
    KIVOSHAREENCINFO enc{};
    std::snprintf(enc.szShareName, sizeof enc.szShareName, "%s", szName);
    enc.pShare = pShare;
    enc.keyBytes = static_cast<uint16_t>(pShare->lenEncKey);
    enc.keyMode = keyMode;
    return KIVOShareEncryptionAction(action, &enc);
}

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

// The device settings that name the share follow a rename, so that no
// service keeps pointing at the old name.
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
    const char *write = std::strcmp(current, pOld->szName) == 0 ? pNew->szName : missing ? current : nullptr;
    if (write && KVLIBCFileSetKeyValue(KVLIB_SZF_KIVOINFO, "defshare", write, KVLIB_SZ_KIVOINFO_FORMAT) < 0)
        KIVO_LOG(LOG_ERR, "Failed to set key value(%s=\"%s\").", "defshare", write);
    return 0;
}

bool IsDir(const std::string &path)
{
    return KIVOShareCheckFolderState(path.c_str()) == 1;
}

class Modify {
public:
    Modify(PKIVOSHAREDB pDb, const char *szOldName, PKIVOSHARE pNew, KIVOCOPYOPTION *pOpt)
        : db_(pDb), oldName_(szOldName), n_(pNew), opt_(pOpt)
    {
    }
    int Run();

private:
    int Prepare();
    // Each of these is one change that a later call of the same change
    // finishes from the folders it finds, wherever a crash stopped it.
    int Encrypt();
    int Decrypt();
    int MoveData();
    bool LockMoves();
    int CopyToStaging();
    int Store();
    int RenameFolder();
    int StoreRecord();
    int EncryptFinish();
    int FollowUps();
    // The share as it was, back in the cache and smb.conf; the data have
    // stayed at the old path.
    void Restore();
    void UndoEncrypt();
    std::vector<std::string> SetAside() const;

    PKIVOSHAREDB db_;
    const char *oldName_;
    PKIVOSHARE n_;
    KIVOCOPYOPTION *opt_;
    Share o_;
    unsigned oldFlags_ = 0;
    std::string p_;             // where the data come from
    bool decrypt_ = false, encrypt_ = false, mounts_ = false;
    bool finishEncrypt_ = false;  // an encryption stored before left its plain copy
    bool forbidden_ = false;    // the old record was stored forbidden
    bool copied_ = false;       // a copy waits in @tmp
    bool renameAtEnd_ = false;  // one volume: the folder is renamed
    bool renamed_ = false;
    bool stored_ = false;
    bool placed_ = false;       // the copy stands at the new path, the old tree too
    bool aside_ = false, mounted_ = false;  // encryption progress
    // Past this point a failure is not undone: the next call goes on.
    bool committed_ = false;
    // From the copy into @tmp until it is placed: another move into the
    // volume would clear that copy.
    std::optional<kivo::VolumeMoveLock> moveLock_;
};

// "<folder>_bkp<seconds>": the plain data of an encryption under way, or
// left behind by one that was stored. A share may bear such a name: its
// folder is its own.
std::vector<std::string> Modify::SetAside() const
{
    const PKIVOSHARE o = o_.get();
    std::string base;
    if (!ShareMovePathBaseGet(o->szPath, base))
        return {};
    kivo::ErrState err;
    err.Take();
    std::vector<std::string> out;
    for (auto &folder : FoldersNamed(ShareMovePathDirGet(o->szPath), base + "_bkp")) {
        PKIVOSHARE other = nullptr;
        const bool shared = KIVOShareDBGet(db_, folder.c_str() + folder.rfind('/') + 1, &other) == 0 && other;
        KIVOShareFree(other);
        if (!shared)
            out.push_back(std::move(folder));
    }
    err.Put();
    return out;
}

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
    // Any encrypted share, locked or not by its record, is decrypted from
    // what is mounted on its folder.
    decrypt_ = IsEncrypted(o) && !(n_->statusFlags & 0xF);
    encrypt_ = !(o->statusFlags & kEncBits) && IsOpenEncrypted(n_);
    if (!IsEncrypted(o) && !encrypt_) {
        const int m = KIVOFSHasMountPoint(o->szPath);
        if (m < 0)
            KIVO_LOG(LOG_ERR, "Fail to check KIVOFSHasMountPoint(%s)" KIVO_ERR_STATE_FMT, o->szPath,
                     KIVO_ERR_STATE_ARGS);
        mounts_ = m == 1;
    }
    p_ = o->szPath;
    if (!decrypt_ && !encrypt_ && IsEncrypted(n_)) {
        n_->lenEncKey = o->lenEncKey;
        finishEncrypt_ = IsEncrypted(o) && p_ == n_->szPath && !SetAside().empty();
    }
    return 0;
}

// The plain data go aside to "_bkp", the lower folder is mounted on the new
// folder and the data copied through it; the record says encrypted only
// then, and the plain copy goes last. Called again after a crash, it takes
// the data from the "_bkp" folder it finds.
int Modify::Encrypt()
{
    PKIVOSHARE o = o_.get();
    std::string lower;
    if (!EncPath(n_, lower))
        return -1;
    const std::vector<std::string> aside = SetAside();
    if (aside.size() > 1) {
        KIVO_LOG(LOG_ERR, "more than one folder set aside for [%s]", o->szPath);
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        return -1;
    }
    const bool resumed = !aside.empty();
    const bool view = shareenc::LowerViewMountedAt(n_->szPath, lower.c_str());
    if (resumed)
        p_ = aside[0];
    if (ShareWriteBioCheckAndSet(n_->szPath) != 0)
        KIVO_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", n_->szPath);
    KVLIBCErrSetCode(0);
    const int walk = ::nftw(p_.c_str(), ShareNameLengthCheck, 20, FTW_ACTIONRETVAL | FTW_PHYS);
    if (walk == -1) {
        KIVO_LOG(LOG_ERR, "nftw failed");
        KVLIBC_ERR_SET(ERR_NOT_VOLUME_PATH);
        return -1;
    }
    if (walk == FTW_STOP)
        return -1;
    // Only the mount an earlier run of this encryption made may be there.
    const bool otherMount = shareenc::IsMountedAt(o->szPath) ||
                            (std::strcmp(n_->szPath, o->szPath) != 0 && shareenc::IsMountedAt(n_->szPath));
    if (shareenc::HasMountBelow(o->szPath) || (otherMount && !(resumed && view))) {
        KVLIBC_ERR_SET(ERR_NOT_SHARE_PATH);
        return -1;
    }
    if (resumed && !view && IsDir(o->szPath) && ::rmdir(o->szPath) != 0 && errno != ENOENT) {
        // Plain data both in the folder and set aside: not ours to choose.
        KIVO_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", o->szPath, p_.c_str());
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        return -1;
    }
    forbidden_ = true;
    if (ShareForbidSet(db_, o, oldName_) != 0)
        return -1;
    aside_ = true;
    if (!resumed) {
        p_ = std::string(o->szPath) + "_bkp" + std::to_string(static_cast<long>(::time(nullptr)));
        if (::rename(o->szPath, p_.c_str()) != 0) {
            const int err = errno;
            aside_ = false;
            KVLIBC_ERR_SET(err == EROFS ? ERR_READ_ONLY_FS : ERR_RENAME_FAILED);
            errno = err;
            KIVO_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", o->szPath, p_.c_str());
            return -1;
        }
        if (KIVOEARename(o->szPath, p_.c_str(), -1, nullptr) != 0)
            return -1;
    }
    n_->statusFlags |= KIVO_SHARE_STATUS_LOCKED;
    if (EncAction(SHARE_ENC_UNLOCK, n_->szName, n_, SHARE_ENC_MODE_KEYFILE) != 0) {
        KIVO_LOG(LOG_ERR, "decrypt share [%s] failed.", n_->szName);
        return -1;
    }
    mounted_ = true;
    // Over what an interrupted copy wrote before.
    if (ShareCopyWhole(p_.c_str(), n_->szPath, opt_, true) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s", SHARE_MOVE_DIRECT,
                 p_.c_str(), n_->szPath);
        return -1;
    }
    if (StoreRecord() != 0)
        return -1;
    committed_ = true;
    return EncryptFinish();
}

// An encrypted share's key file that still holds the passphrase itself
// becomes its check form (the auto-decrypt share keeps it), then the plain
// copy goes. A key file in the check form already is left alone: made
// again, it would check the check form.
int Modify::EncryptFinish()
{
    if (!(n_->statusFlags & KIVO_SHARE_STATUS_AUTO_DECRYPT) &&
        shareenc::FileSize(shareenc::KeyFilePath(n_->szName)) != SHARE_ENC_KEY_SIZE_HASHED &&
        EncAction(SHARE_ENC_KEY_SAVE, n_->szName, n_, SHARE_ENC_MODE_KEYFILE) != 0) {
        KIVO_LOG(LOG_ERR, "Key re-encrypt failed.");
        return -1;
    }
    for (const std::string &aside : SetAside()) {
        if (SHAREIRemoveDir(aside.c_str(), 0) < 0) {
            KIVO_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type = [0]", aside.c_str());
            return -1;
        }
    }
    return 0;
}

// The mounted view is copied through "@tmp", the encrypted folder set aside
// once the copy is whole, the share unmounted and the copy put in its place;
// keys and encrypted data go before the record says decrypted. Called again
// after a crash, the set-aside folder says the copy was whole.
int Modify::Decrypt()
{
    PKIVOSHARE o = o_.get();
    const char *folder = o->szPath;
    std::string lower, volume, staging, base;
    if (!EncPath(o, lower) || !ShareMovePathVolumeGet(n_->szPath, volume) ||
        !ShareMovePathBaseGet(n_->szPath, base)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    staging = volume + "/@tmp/" + base;
    const std::string spent = lower + "_decrypted";
    if (!IsDir(spent) && IsDir(lower)) {
        if (!shareenc::LowerViewMountedAt(folder, lower.c_str())) {
            KVLIBC_ERR_SET(ERR_VOLUME_NOT_MOUNTED);
            KIVO_LOG(LOG_ERR, "[%s] is locked: its encrypted folder is not mounted on %s", o->szName, folder);
            return -1;
        }
        if (ShareWriteBioCheckAndSet(n_->szPath) != 0)
            KIVO_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", n_->szPath);
        if (CopyToStaging() != 0)
            return -1;
        if (::rename(lower.c_str(), spent.c_str()) != 0) {
            KVLIBC_ERR_SET(ERR_RENAME_FAILED);
            KIVO_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", lower.c_str(), spent.c_str());
            return -1;
        }
    } else if (!IsDir(spent) && shareenc::IsMountedAt(folder)) {
        // No encrypted data, yet something is mounted there.
        KVLIBC_ERR_SET(ERR_NOT_SHARE_PATH);
        return -1;
    }
    committed_ = true;

    if (shareenc::IsMountedAt(folder)) {
        KIVOSHARE open = *o;
        open.statusFlags &= ~KIVO_SHARE_STATUS_LOCKED;
        if (EncAction(SHARE_ENC_LOCK, o->szName, &open, 0) != 0)
            return -1;
    }
    if (IsDir(staging)) {
        if (!LockMoves())
            return -1;
        if (ShareMoveFromTmp(folder, n_->szPath, false) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to Move tmp data to new share: old path: %s, new path: %s", folder,
                     n_->szPath);
            return -1;
        }
    }
    moveLock_.reset();
    if (!IsDir(n_->szPath)) {
        if (IsDir(spent)) {
            // Nothing decrypted stands where the share goes: keys and data stay.
            KVLIBC_ERR_SET(ERR_MOVE_FAILED);
            KIVO_LOG(LOG_ERR, "Delete old data failed.");
            return -1;
        }
        if (::mkdir(n_->szPath, 0777) != 0 || ::chmod(n_->szPath, 0777) != 0) {
            KVLIBC_ERR_SET(ERR_MKDIR_FAILED);
            return -1;
        }
    }
    if (std::strcmp(folder, n_->szPath) != 0)
        ::rmdir(folder);
    ::rmdir(lower.c_str());  // an empty one that an unlock made meanwhile
    if (shareenc::ShareEncKeyFilesDelete(o->szName) != 0 ||
        (IsDir(spent) && SHAREIRemoveDir(spent.c_str(), 0) < 0)) {
        KIVO_LOG(LOG_ERR, "Delete old data failed.");
        return -1;
    }
    return StoreRecord();
}

int Modify::MoveData()
{
    PKIVOSHARE o = o_.get();
    if (p_ == n_->szPath)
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
    if (std::strcmp(oldVol, newVol) == 0) {
        renameAtEnd_ = true;
        return 0;
    }
    if (IsEncrypted(o) && !IsDir(p_))
        return 0;
    return CopyToStaging();
}

bool Modify::LockMoves()
{
    if (moveLock_)
        return true;
    moveLock_.emplace(n_->szPath);
    if (*moveLock_)
        return true;
    KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to lock the moves into the volume of %s", n_->szPath);
    moveLock_.reset();
    return false;
}

// The share closed to clients, its data copied into "@tmp" of the new volume.
int Modify::CopyToStaging()
{
    forbidden_ = true;
    if (ShareForbidSet(db_, o_.get(), oldName_) != 0 || !LockMoves())
        return -1;
    if (KIVOShareMove(p_.c_str(), n_->szPath, SHARE_MOVE_TO_TMP, opt_) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s", SHARE_MOVE_TO_TMP,
                 p_.c_str(), n_->szPath);
        return -1;
    }
    copied_ = true;
    return 0;
}

// The folder takes its new name before the record does: a crash in between
// leaves the old record, which the same rename finds done on disk.
int Modify::RenameFolder()
{
    PKIVOSHARE o = o_.get();
    if (IsDir(o->szPath)) {
        if (::rename(o->szPath, n_->szPath) != 0) {
            KVLIBC_ERR_SET(errno == EROFS ? ERR_READ_ONLY_FS : ERR_RENAME_FAILED);
            return -1;
        }
        renamed_ = true;
        // On disk before the record names it: a power cut would leave the
        // record on a folder that is not there.
        if (kivo::SyncFolderOf(n_->szPath) != 0 || kivo::SyncFolderOf(o->szPath) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to sync the folder of %s, errno=%d/%m", n_->szPath, errno);
            KVLIBC_ERR_SET(ERR_RENAME_FAILED);
            return -1;
        }
    } else if (!IsDir(n_->szPath) && !IsEncrypted(o)) {
        // A locked share has no folder to rename: its data move with the lower folder.
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        return -1;
    }
    KIVOEARename(o->szPath, n_->szPath, -1, nullptr);
    return 0;
}

int Modify::StoreRecord()
{
    if (KIVOShareDBSet(db_, oldName_, n_) != 0)
        return -1;
    stored_ = true;
    return KIVOShareDBDump(db_);
}

// The copy goes in place beside the old tree, then the new record is stored
// and written out, and only then the old tree goes: killed at any point,
// smb.conf names a folder that holds the whole share.
int Modify::Store()
{
    if (copied_) {
        copied_ = false;  // placed, or removed by the failed step
        if (ShareMoveFromTmp(p_.c_str(), n_->szPath, false) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to Move tmp data to new share: old path: %s, new path: %s", p_.c_str(),
                     n_->szPath);
            return -1;
        }
        placed_ = p_ != n_->szPath;
        moveLock_.reset();
    }
    if (renameAtEnd_ && RenameFolder() != 0)
        return -1;
    if (StoreRecord() != 0)
        return -1;
    if (placed_) {
        placed_ = false;
        if (SHAREIRemoveDir(p_.c_str(), 0) < 0)
            KIVO_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type=[0]", p_.c_str());
    }
    committed_ = true;
    return finishEncrypt_ ? EncryptFinish() : 0;
}

int Modify::FollowUps()
{
    PKIVOSHARE o = o_.get();
    const bool pathChanged = std::strcmp(o->szPath, n_->szPath) != 0;
    if (KVLIBCConfIsSupport("supportNFS") && pathChanged &&
        KIVONFSRuleChangePath("/etc/exports", o->szPath, n_->szPath) != 0)
        KIVO_LOG(LOG_ERR, "Failed to change path from %s to %s", o->szPath, n_->szPath);
    const int ret = FollowRename(o, n_);
    if (KIVOServiceShareUpdate(o->szName, n_->szName, n_->szPath) != 0)
        KIVO_LOG(LOG_ERR, "Failed to update service linke from %s to %s.", o->szName, n_->szName);
    if (!decrypt_ && !encrypt_ && IsEncrypted(o) && pathChanged) {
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

void Modify::UndoEncrypt()
{
    PKIVOSHARE o = o_.get();
    if (mounted_) {
        n_->statusFlags &= ~KIVO_SHARE_STATUS_LOCKED;
        EncAction(SHARE_ENC_LOCK, n_->szName, n_, 0);
    }
    // What the mount wrote into the new lower folder is no data of the
    // share: the plain data set aside are.
    std::string lower;
    if (mounted_ && EncPath(n_, lower))
        SHAREIRemoveDir(lower.c_str(), 0);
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
    kivo::ErrState err;
    err.Take();
    PKIVOSHARE o = o_.get();
    if (copied_)
        KIVOShareMove(nullptr, n_->szPath, SHARE_MOVE_TMP_CLEAN, nullptr);
    if (placed_)
        SHAREIRemoveDir(n_->szPath, 0);
    if (renamed_ && ::rename(n_->szPath, o->szPath) == 0)
        KIVOEARename(n_->szPath, o->szPath, -1, nullptr);
    if (encrypt_)
        UndoEncrypt();
    if (forbidden_ || stored_) {
        o->statusFlags = oldFlags_;
        if (KIVOShareDBSet(db_, stored_ ? n_->szName : oldName_, o) != 0 || KIVOShareDBDump(db_) != 0)
            KIVO_LOG(LOG_ERR, "Failed to set share naming %s back", oldName_);
        else if (forbidden_)
            KIVOServiceFileServicesReload();
    }
    err.Put();
}

int Modify::Run()
{
    const int r = Prepare() != 0 ? -1 : encrypt_ ? Encrypt() : decrypt_ ? Decrypt() : MoveData() != 0 ? -1 : Store();
    if (r != 0) {
        // What a crash would leave is what the next call finishes.
        if (o_ && !committed_)
            Restore();
        return -1;
    }
    // The share is in its new place under its new record from here on: a
    // setting that cannot follow fails the call, and the configuration is
    // written all the same so that it agrees with the cache.
    if (FollowUps() != 0) {
        kivo::ErrState err;
        err.Take();
        KIVOShareDBDump(db_);
        err.Put();
        return -1;
    }
    return 0;
}

}  // namespace

int ShareModify(PKIVOSHAREDB pShareDb, const char *szOldName, PKIVOSHARE pShare, struct _tag_KIVOCOPYOPTION *pOpt)
{
    return Modify(pShareDb, szOldName, pShare, pOpt).Run();
}

}  // namespace kivo::shareset

/*
 * Deletes a batch of shares and records one error code per item in the caller's result block. Run
 * reads the records, runs the PRE plug-in, lets DeleteLocked handle the items and dump the
 * configuration under the smb.conf lock, and ends with the POST plug-in, which sees the final
 * codes. Folders deleted with their data are only moved aside in the locked part; one rm removes
 * them once the dump has succeeded. An item's code starts as kNotDone, and that value marks it as
 * still to be worked on.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "internal.h"
#include "kivo_afp.h"
#include "kivo_backup.h"
#include "kivo_cxx/err_state.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_fs.h"
#include "kivo_index.h"
#include "kivo_nfs.h"
#include "kivo_plugin.h"
#include "kivo_service_link.h"
#include "kivo_share_delete.h"
#include "kivo_share_set.h"
#include "kivo_usb_copy.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_szlist.h"
#include "share_enc_internal.h"

using kivo::shareenc::ShareRecord;

namespace {

constexpr int kNotDone = ERR_SYSTEM_CALL;  // 0x2A00: the initial code of every item
constexpr unsigned kIsoRemoteKinds = 0x1A0;
constexpr int kServiceSurveillance = 9;

// What the plug-in helpers below work on. The records in ppShares and the codes in pCoreErrors are
// borrowed, from Run's items and from the result block.
struct SHARE_DELETE_PLUGIN_DATA {
    PLUGIN_COMMON_DATA common;
    int *pCoreErrors;
    int result;
    int nItems;
    KIVOSHARE **ppShares;
    int bCleanData;
};

int ShareDeletePluginInit(SHARE_DELETE_PLUGIN_DATA *pData)
{
    if (KIVOPluginInit("share", "share_delete", &pData->common) != 0) {
        KIVO_LOG(LOG_ERR, "Fail to do plugin init" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

// Numbers the arguments from 1, so item 0 gives SHARE_NAME_1. A blank request has no record and is
// skipped, which leaves a gap in the numbering while NITEMS still counts it.
int ShareDeletePluginArgsSet(SHARE_DELETE_PLUGIN_DATA *pData)
{
    PLUGIN_COMMON_DATA *c = &pData->common;
    if (KIVOPluginSetArgInt(c, "NITEMS", pData->nItems) != 0 ||
        KIVOPluginSetArgInt(c, "CLEAN_DATA", pData->bCleanData) != 0)
        return -1;
    for (int i = 0; i < pData->nItems; ++i) {
        const KIVOSHARE *s = pData->ppShares[i];
        if (!s)
            continue;
        char key[32], status[32], code[16];
        ShareStatusTextGet(s->statusFlags, status, sizeof status);
        // In the PRE phase a found share still carries kNotDone and shows as "0x2A00"; after a
        // successful delete the POST phase shows "0x0000".
        std::snprintf(code, sizeof code, "0x%04X", pData->pCoreErrors[i]);
        const struct {
            const char *name;
            const char *value;
        } args[] = {{"SHARE_NAME_%d", s->szName},
                    {"SHARE_PATH_%d", s->szPath},
                    {"SHARE_STATUS_%d", status},
                    {"SHARE_OP_RESULT_%d", code}};
        for (const auto &a : args) {
            std::snprintf(key, sizeof key, a.name, i + 1);
            if (KIVOPluginSetArg(c, key, a.value) != 0)
                return -1;
        }
    }
    return KIVOPluginSetArgInt(c, "RESULT", pData->result);
}

int ShareDeletePluginRun(SHARE_DELETE_PLUGIN_DATA *pData, int phase)
{
    if (ShareDeletePluginArgsSet(pData) != 0)
        return -1;
    return KIVOPluginAction(phase, &pData->common);
}

void ShareDeletePluginExit(SHARE_DELETE_PLUGIN_DATA *pData)
{
    if (KIVOPluginExit(&pData->common) != 0)
        KIVO_LOG(LOG_ERR, "Fail to do plugin exit" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
}

// A record standing in for a share that was not found: its name, nothing
// else. Built by hand since the requested name need not be a valid one and
// the path is empty; laid out as KIVOShareAlloc lays a record.
PKIVOSHARE Placeholder(const char *szName)
{
    // Name and terminator sit right behind the struct in one block. For "abc" n is 3, and name + 3
    // is the terminator, which serves as the empty string for the five other text members, so none
    // of them is null.
    const size_t n = std::strlen(szName);
    const size_t cb = sizeof(KIVOSHARE) + n + 1;
    auto *p = static_cast<PKIVOSHARE>(std::calloc(1, cb));
    if (!p)
        return nullptr;
    char *name = reinterpret_cast<char *>(p + 1);
    std::memcpy(name, szName, n + 1);
    p->szName = name;
    p->szComment = p->szPath = p->szDenyList = p->szRWList = p->szROList = name + n;
    p->cbAlloc = p->cbData = static_cast<int>(cb);
    return p;
}

bool StartsWith(const char *s, const char *prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Folders a delete with data put aside and never removed, of a share of this
// name that is gone: the delete stopped between its dump and its removal.
// Share folders are named after their shares on every volume.
std::vector<std::string> LeftAside(const char *szName)
{
    std::vector<std::string> out;
    // The name becomes a path component below, so one that is not a valid share name yields
    // nothing.
    if (!BlKVLIBIsShareName(szName))
        return out;
    DIR *root = opendir("/");
    if (!root)
        return out;
    while (const dirent *e = readdir(root)) {
        if (std::strncmp(e->d_name, "volume", 6) != 0)
            continue;
        // Share "photo" is looked for as "/volume1/photo", "/volume2/photo" and so on, for each
        // root entry beginning with "volume".
        for (auto &a : kivo::shareset::PutAsideFind(std::string("/") + e->d_name + "/" + szName))
            out.push_back(std::move(a));
    }
    closedir(root);
    return out;
}

// What the delete keeps of each item besides its code.
struct Item {
    // Null for a blank requested name; a placeholder for a share that was not found.
    ShareRecord rec;
    bool encRestored = false;  // the lower folder's data were put in the folder
};

// Carries one request through its phases. items_ runs parallel to the names and owns the records,
// pp_ refers to the caller's result pointer, where the codes are kept, and aside_ gathers the
// folders to remove at the end. An object serves a single Run, since aside_ and pluginError_ are
// never reset.
class Deleter {
public:
    Deleter(char **ppNames, int nItems, int bCleanData, PKVLIBMRESULT *ppMResult)
        : names_(ppNames), n_(nItems), clean_(bCleanData), pp_(ppMResult), items_(nItems)
    {
    }
    int Run();

private:
    bool SetCode(int i, int code);
    int Code(int i) const { return (*pp_)->coreError[i]; }
    bool ReadPhase(bool *pFound);
    int DeleteLocked();
    int WorkPhase(PKIVOSHAREDB db, const char *sdDest, const char *usbDest, bool nfs, bool *pDumpNeeded,
                  bool *pSdDeleted, bool *pUsbDeleted);
    bool DeleteOne(PKIVOSHAREDB db, int i, bool mapExists, bool nfs);
    void FollowUps(int i, bool nfs);
    bool PutAside(int i);
    void AddAside(std::string path);
    bool RemoveAside();

    char **names_;
    int n_;
    int clean_;
    PKVLIBMRESULT *pp_;
    std::vector<Item> items_;
    std::vector<std::string> aside_;
    bool pluginError_ = false;
};

bool Deleter::SetCode(int i, int code)
{
    if (KVLIBCMResultSetCoreError(*pp_, static_cast<unsigned>(i), code) != 0) {
        KIVO_LOG(LOG_DEBUG, "KVLIBCMResultSetCoreError fail");
        return false;
    }
    return true;
}

// Fills items_ without changing any share, and returns false only when the lock, the database or
// the storing of a code fails; names not found are recorded per item. The lock ends with this
// method, so the PRE plug-in runs without it.
bool Deleter::ReadPhase(bool *pFound)
{
    kivo::NamedLock lock(KVLIB_LOCK_SMB | KVLIB_LOCK_SH, 5);
    if (!lock) {
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return false;
    }
    PKIVOSHAREDB db = KIVOShareDBOpen();
    if (!db) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return false;
    }
    bool ok = true;
    *pFound = false;
    for (int i = 0; i < n_ && ok; ++i) {
        const char *name = names_[i];
        if (!name || !name[0]) {
            ok = SetCode(i, ERR_BAD_PARAMETERS);
            continue;
        }
        PKIVOSHARE p = nullptr;
        if (KIVOShareDBGet(db, name, &p) == 0 && p) {
            items_[i].rec.reset(p);
            *pFound = true;
            continue;
        }
        KIVOShareFree(p);
        KIVO_LOG(LOG_ERR, "Fail to get share info");
        // Taken before LeftAside runs, whose library calls could change the error state.
        const int code = KVLIBCErrGet() ? KVLIBCErrGet() : ERR_SHARE_NOT_FOUND;
        items_[i].rec.reset(Placeholder(name));
        // The share went already; the data it left aside go now.
        const std::vector<std::string> left = clean_ == 1 ? LeftAside(name) : std::vector<std::string>{};
        for (const auto &a : left)
            AddAside(a);
        // Leftover folders turn a missing share into a success with code 0, and WorkPhase then
        // passes the item over.
        ok = SetCode(i, left.empty() ? code : 0);
    }
    KIVOShareDBClose(db);
    return ok;
}

// The encrypted data go back into the share folder before it is put aside;
// undone when the folder cannot be put aside, so that the share keeps its
// data where its keys can still open them.
bool Deleter::PutAside(int i)
{
    PKIVOSHARE s = items_[i].rec.get();
    // Only the value 1 means deletion with the data; any other value keeps them and skips the
    // move.
    if (clean_ != 1) {
        SHAREIRemoveDir(s->szPath, SHARE_REMOVE_KEEP_DATA);
        return true;
    }
    // An earlier delete of this share that stopped after putting its folder
    // aside left it there: it goes with this one, and a folder that is gone
    // already needs no putting aside.
    for (auto &a : kivo::shareset::PutAsideFind(s->szPath))
        AddAside(std::move(a));
    struct stat st;
    if (lstat(s->szPath, &st) != 0 && errno == ENOENT)
        return true;
    char out[4095];
    // On success out holds the folder's new path, and that is what RemoveAside must delete, not
    // the share path.
    if (KIVOShareMove2Tmp(s->szPath, out, sizeof out) != 0) {
        KIVO_LOG(LOG_WARNING, "KIVOShareMove2Tmp() failed; szPath == [%s]", s->szPath);
        return false;
    }
    AddAside(out);
    return true;
}

// Drops repeats. A name requested twice can lead here: the second pass finds in "@tmp" the folder
// that the first has just moved there.
void Deleter::AddAside(std::string path)
{
    if (std::find(aside_.begin(), aside_.end(), path) == aside_.end())
        aside_.push_back(std::move(path));
}

// One detached removal of every folder put aside, once smb.conf no longer
// names them.
bool Deleter::RemoveAside()
{
    if (aside_.empty())
        return true;
    // argv points into the strings of aside_, so aside_ must not change until the call returns;
    // the null entry ends the list.
    std::vector<char *> argv = {const_cast<char *>("/bin/rm"), const_cast<char *>("-rf")};
    for (auto &a : aside_)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (KVLIBCExecv("/bin/rm", argv.data(), 0) != 0) {
        KIVO_LOG(LOG_ERR, "Remove shares failed. errno=%d/%m", errno);
        KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
        return false;
    }
    return true;
}

// Takes one share out of the system and records its code. True means that the code was stored, for
// a failed item too, so the caller reads Code(i) for the outcome. The order is: unmount, notify
// the index, restore encrypted data, put the folder aside, drop the record, delete the keys.
bool Deleter::DeleteOne(PKIVOSHAREDB db, int i, bool mapExists, bool nfs)
{
    PKIVOSHARE s = items_[i].rec.get();
    const bool encrypted = (s->statusFlags & KIVO_SHARE_STATUS_ENCRYPTED) != 0;
    const int has = KIVOFSHasMountPoint(s->szPath);
    if (has < 0) {
        KIVO_LOG(LOG_ERR, "Fail to check KIVOFSHasMountPoint(%s)" KIVO_ERR_STATE_FMT, s->szPath,
                 KIVO_ERR_STATE_ARGS);
    } else if (has == 1 && !encrypted && KIVOFSIsoRemoteUnmount(s->szPath, kIsoRemoteKinds, FS_UNMOUNT_BELOW) != 0) {
        // Nothing but mounts has been touched yet, so the share's folder and record stay as they
        // were.
        KIVO_LOG(LOG_ERR, "Fail to delete share (%s, %s), because fail to unmount iso/remote mount points",
                 s->szName, s->szPath);
        return SetCode(i, ERR_SHARE_MOUNT_POINTS);
    }
    if (s->statusFlags & KIVO_SHARE_STATUS_FILE_INDEX)
        KIVOIndexFindexNotify(s->szName, 1);
    // A share at "/volumeUSB1/x" loses its section in the rights map; one under "/volume1" leaves
    // the map alone.
    if (mapExists && (StartsWith(s->szPath, "/volumeUSB") || StartsWith(s->szPath, "/volumeSATA")))
        KVLIBCFileRemoveSection(SZF_SHARE_RIGHT_MAP, s->szName);
    KIVOIndexAdd(s->szPath, 2);

    auto enc = std::make_unique<KIVOSHAREENCINFO>();
    std::memset(enc.get(), 0, sizeof *enc);
    if (encrypted) {
        std::snprintf(enc->szShareName, sizeof enc->szShareName, "%s", s->szName);
        enc->pShare = s;
        items_[i].encRestored = kivo::shareenc::ShareEncDataRestore(enc.get()) == 0;
    }
    if (!PutAside(i)) {
        // The rename puts restored data back at the encrypted path; without a successful restore
        // there is nothing to undo.
        if (items_[i].encRestored && rename(s->szPath, enc->szEncPath) != 0)
            KIVO_LOG(LOG_ERR, "Rename [%s] to [%s] failed, errno=%d/%m", s->szPath, enc->szEncPath, errno);
        return SetCode(i, KVLIBCErrGet() ? KVLIBCErrGet() : ERR_MOVE_FAILED);
    }
    // ERR_NOT_FOUND is tolerated: the record may be gone already, as when the same name was
    // requested twice.
    if (KIVOShareDBDelete(db, s->szName) != 0 && KVLIBCErrGet() != ERR_NOT_FOUND)
        KIVO_LOG(LOG_WARNING, "Failed to delete the share: %s", s->szName);
    if (!SetCode(i, 0))
        return false;
    // The keys go only now that the share is gone for certain.
    if (encrypted)
        kivo::shareenc::ShareEncKeyFilesDelete(s->szName);
    FollowUps(i, nfs);
    return true;
}

// Clears what other features hold about the share. The folder and the record have been dealt with
// by now, so each failure is only logged and the item's code stays 0.
void Deleter::FollowUps(int i, bool nfs)
{
    PKIVOSHARE s = items_[i].rec.get();
    if (KIVOAFPTimeMachineDel(s->szName) != 0)
        KIVO_LOG(LOG_ERR, "Failed to remove time machine share: %s", s->szName);
    if (nfs && KIVONFSRuleDelete("/etc/exports", s->szPath) != 0)
        KIVO_LOG(LOG_WARNING, "Failed to remove the rule of path: %s", s->szPath);
    if (KIVOBackupS2SWatchedShareDelete(s) != 0)
        KIVO_LOG(LOG_ERR, "Failed to delete S2S watched-share. shareName:[%s]", s->szName);
    // Applies only if this share was the anonymous FTP root. The root is emptied first, and then
    // the chroot setting, if "yes", becomes "no".
    if (KVLIBCFileCheckKeyValue("/etc/kivoinfo.conf", "ftpanonymousroot", s->szName, 0) == 1) {
        if (KVLIBCFileSetKeyValue("/etc/kivoinfo.conf", "ftpanonymousroot", "", "%s=\"%s\"\n") < 0)
            KIVO_LOG(LOG_WARNING, "Failed to clean ftpanonymousroot of /etc/kivoinfo.conf");
        if (KVLIBCFileCheckKeyValue("/etc/kivoinfo.conf", "ftpanonymouschroot", "yes", 0) == 1 &&
            KVLIBCFileSetKeyValue("/etc/kivoinfo.conf", "ftpanonymouschroot", "no", "%s=\"%s\"\n") < 0)
            KIVO_LOG(LOG_WARNING, "Failed to set ftpanonymouschroot of /etc/kivoinfo.conf");
    }
    // Only a positive id names a service whose link has to go as well.
    const int id = KIVOServiceIdGet(s->szName);
    if (id > 0) {
        KIVO_LOG(LOG_INFO, "Start to del %s with id %d", s->szName, id);
        if (KIVOServiceLinkRemove(id) != 0)
            KIVO_LOG(LOG_ERR, "Failed to delete %s with service id: %d", s->szName, id);
        if (id == kServiceSurveillance && KVLIBCSystem("/usr/kivo/bin/wdevent -b &") != 0)
            KIVO_LOG(LOG_ERR, "Failed to delete Surveillance DB entries of event");
    }
}

int Deleter::Run()
{
    bool found = false;
    if (!ReadPhase(&found))
        return -1;
    if (!found) {
        // Nothing but what earlier deletes left aside: removed, no plug-in runs.
        if (aside_.empty() || !RemoveAside())
            return -1;
        return 0;
    }

    auto pData = std::make_unique<SHARE_DELETE_PLUGIN_DATA>();
    std::memset(pData.get(), 0, sizeof *pData);
    std::vector<KIVOSHARE *> shares(n_);
    // Borrowed pointers, owned by items_; blank requests give null entries, which
    // ShareDeletePluginArgsSet skips.
    for (int i = 0; i < n_; ++i)
        shares[i] = items_[i].rec.get();
    pData->pCoreErrors = KVLIBCMResultCoreErrorsGet(*pp_);
    if (!pData->pCoreErrors) {
        KIVO_LOG(LOG_ERR, "KVLIBCMResultCoreErrorsGet fail");
        return -1;
    }
    pData->nItems = n_;
    pData->ppShares = shares.data();
    pData->bCleanData = clean_;
    if (ShareDeletePluginInit(pData.get()) != 0)
        return -1;
    // A failing PRE plug-in is logged and does not stop the deletion; a failing POST plug-in does
    // not alter the result either.
    if (ShareDeletePluginRun(pData.get(), PLUGIN_PHASE_PRE) != 0)
        KIVO_LOG(LOG_ERR, "Fail to execute share plugin (PRE)");

    int result = DeleteLocked();
    // Despite its name, pluginError_ is set by a failed reset of a copy destination or a failed
    // start of the final rm, not by the two plug-in runs.
    if (pluginError_ && KVLIBCMResultSetPluginError(*pp_) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCMResultSetPluginError fail");
        result = -1;
    }

    kivo::KeepErrState keep;
    pData->pCoreErrors = KVLIBCMResultCoreErrorsGet(*pp_);
    pData->result = result;
    if (ShareDeletePluginRun(pData.get(), PLUGIN_PHASE_POST) != 0)
        KIVO_LOG(LOG_ERR, "Fail to execute share plugin (POST)");
    ShareDeletePluginExit(pData.get());
    return result;
}

// The shares out of smb.conf under its lock, then what they leave behind:
// 0 when at least one went and no plug-in failed, else -1.
int Deleter::DeleteLocked()
{
    const bool nfs = KVLIBCConfIsSupport("supportNFS") == 1;
    char sdDest[492] = "", usbDest[492] = "";
    const bool sd = KVLIBCConfIsSupport("sdcopy") == 1, usb = KVLIBCConfIsSupport("usbcopy") == 1;
    // The copy destinations are read before anything is deleted, so that WorkPhase can compare the
    // deleted names with them; failing here leaves the shares untouched.
    if (sd && USBCopyGetDestFolder(USBCOPY_TYPE_SD, sdDest, sizeof sdDest) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get SDCopy destination folder");
        return -1;
    }
    if (usb && USBCopyGetDestFolder(USBCOPY_TYPE_USB, usbDest, sizeof usbDest) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get USBCopy destination folder");
        return -1;
    }
    bool dumpNeeded = false, sdDeleted = false, usbDeleted = false;
    kivo::LockGuard lock(KVLIB_LOCK_SMB, true);
    if (!lock) {
        KIVO_LOG(LOG_ERR, "Cannot lock smb.conf.");
        return -1;
    }
    PKIVOSHAREDB db = KIVOShareDBOpen();
    if (!db) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        KIVO_LOG(LOG_ERR, "Connot open the database.");
        return -1;
    }
    const int wr = WorkPhase(db, sd ? sdDest : nullptr, usb ? usbDest : nullptr, nfs, &dumpNeeded, &sdDeleted,
                             &usbDeleted);
    bool dumped = true;
    if (wr == 0 && dumpNeeded && KIVOShareDBDump(db) != 0) {
        // smb.conf still lists them: nothing may be removed.
        dumped = false;
        // Takes back the codes of items already marked 0, since none of these deletions counts
        // without the dump.
        for (int i = 0; i < n_; ++i)
            SetCode(i, kNotDone);
    }
    KIVOShareDBClose(db);
    // Released by hand, so that the resets and the removal below run without the lock.
    lock.Release();
    if (wr != 0 || !dumped)
        return -1;
    if (sdDeleted && USBCopyResetShareFolder(USBCOPY_TYPE_SD, sdDest, sdDest) <= 0) {
        KIVO_LOG(LOG_ERR, "Failed to reset share folder: %s", sdDest);
        pluginError_ = true;
    }
    if (usbDeleted && USBCopyResetShareFolder(USBCOPY_TYPE_USB, usbDest, usbDest) <= 0) {
        KIVO_LOG(LOG_ERR, "Failed to reset share folder: %s", usbDest);
        pluginError_ = true;
    }
    if (!RemoveAside())
        pluginError_ = true;
    bool anyDone = false;
    for (int i = 0; i < n_; ++i)
        anyDone = anyDone || Code(i) == 0;
    return !pluginError_ && anyDone ? 0 : -1;
}

int Deleter::WorkPhase(PKIVOSHAREDB db, const char *sdDest, const char *usbDest, bool nfs, bool *pDumpNeeded,
                       bool *pSdDeleted, bool *pUsbDeleted)
{
    const bool mapExists = KVLIBCFileExist(SZF_SHARE_RIGHT_MAP) == 1;
    // Cleared so that the test after the loop can tell an error raised here from an older one.
    KVLIBCErrSetCode(0);
    bool anyDone = false;
    for (int i = 0; i < n_; ++i) {
        // Passes over blank and not-found requests, whose codes ReadPhase has already set.
        if (Code(i) != kNotDone || !items_[i].rec)
            continue;
        const std::string name = items_[i].rec->szName;
        if (!DeleteOne(db, i, mapExists, nfs))
            continue;
        if (Code(i) != 0) {
            *pDumpNeeded = *pDumpNeeded || Code(i) != ERR_SHARE_MOUNT_POINTS;
            continue;
        }
        *pDumpNeeded = true;
        anyDone = true;
        *pSdDeleted = *pSdDeleted || (sdDest && name == sdDest);
        *pUsbDeleted = *pUsbDeleted || (usbDest && name == usbDest);
    }
    if (!anyDone) {
        if (KVLIBCErrGet() == 0)
            KVLIBC_ERR_SET(ERR_SHARE_NOT_FOUND);
        return -1;
    }
    return 0;
}

}  // namespace

// Returns 0 at once for an empty request. KVLIBCMResultInit may hand back another block, so the
// caller must use *ppMResult afterwards, which is null if that call failed.
extern "C" int KIVOShareDelete(char **ppNames, int nItems, int bCleanData, PKVLIBMRESULT *ppMResult)
{
    if (!ppNames || nItems < 0 || !ppMResult || !*ppMResult) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (nItems == 0)
        return 0;
    PKVLIBMRESULT p = KVLIBCMResultInit(*ppMResult, static_cast<unsigned>(nItems), kNotDone);
    if (!p) {
        *ppMResult = nullptr;
        return -1;
    }
    *ppMResult = p;
    return Deleter(ppNames, nItems, bCleanData, ppMResult).Run();
}

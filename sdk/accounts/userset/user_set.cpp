#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "internal.h"
#include "kivo_corvd.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/code_page_hold.h"
#include "kivo_cxx/err_state.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_group.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"

namespace {

using kivo::userset::Renamed;
using kivo::userset::UpperName;
using Hash = kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree>;

constexpr unsigned kLockBits = KVLIB_LOCK_PW | KVLIB_LOCK_GR | KVLIB_LOCK_SMB;

const char* ExpireState(const PKIVOUSER pStored, const PKIVOUSER pNew)
{
    const bool was = KIVOUserCheckExpired(pStored->expire) == 1;
    const bool will = KIVOUserCheckExpired(pNew->expire) == 1;
    return was && !will ? "enabled" : !was && will ? "disabled" : "unchanged";
}

// The share and group lists the renames rewrite are read from their caches;
// a cache built after the users changed would already have dropped the old
// names, so both are made current before.
void MakeListCachesCurrent()
{
    if (PKIVOSHAREDB s = KIVOShareDBOpen())
        KIVOShareDBClose(s);
    if (PKIVOGROUPDB g = KIVOGroupDBOpen())
        KIVOGroupDBClose(g);
}

// One batch under the locks: steps that write the accounts and follow them.
class Batch {
public:
    Batch(char** ppszOldNames, PKIVOUSER* ppUsers, int n, PKVLIBMRESULT pResult, USERPLUGINDATA& plugin)
        : old_(ppszOldNames), users_(ppUsers), n_(n), result_(pResult), plugin_(plugin),
          done_(static_cast<size_t>(n), 0)
    {
    }
    // The batch's answer: 0 when every item was done and nothing reported a
    // failure; -1 otherwise.
    int Run(PKVLIBSZHASH* ppChanges);

private:
    bool SetCode(int i, int code)
    {
        if (KVLIBCMResultSetCoreError(result_, static_cast<unsigned>(i), code) == 0)
            return true;
        KIVO_LOG(LOG_DEBUG, "KVLIBCMResultSetCoreError fail");
        return false;
    }
    // The records of every item; false when the batch must end.
    bool WriteItems(PKIVOUSERDB pDb, PKVLIBSZHASH* ppChanges);
    bool WriteUpdate(PKIVOUSERDB pDb, int i, PKVLIBSZHASH* ppChanges, bool* pbEnd);
    // The done items counted, their preferences moved and their renames kept
    // in *ppRenames: the count, or -1 when a rename could not be kept.
    int RecordDone(PKVLIBSZHASH* ppRenames);
    // What follows the written accounts: the renames in the share and group
    // lists, net backup, VPN, homes and FTP roots. True when the roots failed.
    bool UpdateFollowers(PKVLIBSZHASH pRenames);
    // The batch's answer from the result's codes, once the change is in.
    int Answer();
    void Undo();

    char** old_;
    PKIVOUSER* users_;
    int n_;
    PKVLIBMRESULT result_;
    USERPLUGINDATA& plugin_;
    std::vector<char> done_;
    bool uidsFull_ = false;
};

bool Batch::WriteUpdate(PKIVOUSERDB pDb, int i, PKVLIBSZHASH* ppChanges, bool* pbEnd)
{
    const PKIVOUSER u = users_[i];
    const std::string oldKey = UpperName(old_[i]);
    if (oldKey.empty()) {
        KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper [%s] failed.", old_[i]);
        KVLIBC_ERR_SET(ERR_USER_INVALID_NAME);
        *pbEnd = true;
        return false;
    }
    kivo::BlockOwner<KIVOUSER, KIVOUserFree> stored;
    if (KIVOUserDBGet(pDb, oldKey.c_str(), stored.addr()) != 0)
        KIVO_LOG(LOG_ERR, "KIVOUserDBGet failed. KivoErr=[0x%04X]", KVLIBCErrGet());
    else
        plugin_.ppszExpireState[i] = const_cast<char*>(ExpireState(stored.get(), u));
    // The home always follows the name; the caller's own comes back.
    char home[524];
    std::snprintf(home, sizeof home, SZ_USER_HOMES_DIR "/%s", u->szName);
    char* own = u->szHome;
    u->szHome = home;
    const int r = UserSetUpdate(pDb, old_[i], u, ppChanges);
    u->szHome = own;
    if (r != 0)
        KIVO_LOG(LOG_NOTICE, "UserSetUpdate(%s) failed. " KIVO_ERR_STATE_FMT, old_[i], KIVO_ERR_STATE_ARGS);
    return r == 0;
}

bool Batch::WriteItems(PKIVOUSERDB pDb, PKVLIBSZHASH* ppChanges)
{
    for (int i = 0; i < n_; ++i) {
        const PKIVOUSER u = users_[i];
        if (!u) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            continue;
        }
        bool ok;
        if (!old_[i]) {
            ok = kivo::userset::NewUser(pDb, u, &uidsFull_) == 0;
            if (ok)
                plugin_.ppszExpireState[i] = const_cast<char*>("unchanged");
            else
                KIVO_LOG(LOG_NOTICE, "UserSetNew(%s) failed. " KIVO_ERR_STATE_FMT, u->szName, KIVO_ERR_STATE_ARGS);
        } else {
            bool bEnd = false;
            ok = WriteUpdate(pDb, i, ppChanges, &bEnd);
            if (bEnd)
                return false;
            // An update may give up the uid it had.
            if (ok)
                uidsFull_ = false;
        }
        if (!SetCode(i, ok ? 0 : KVLIBCErrGet()))
            return false;
        done_[i] = ok ? 1 : 0;
    }
    return true;
}

// Every item's code back to "not done", keeping the error that says why.
void Batch::Undo()
{
    kivo::KeepErrState keep;
    for (int i = 0; i < n_; ++i)
        KVLIBCMResultSetCoreError(result_, static_cast<unsigned>(i), ERR_SYSTEM_CALL);
}

int Batch::RecordDone(PKVLIBSZHASH* ppRenames)
{
    int nDone = 0;
    for (int i = 0; i < n_; ++i) {
        if (!done_[i])
            continue;
        ++nDone;
        if (!Renamed(old_[i], users_[i]))
            continue;
        USERIPreferenceMove(old_[i], users_[i]->szName);
        if (KVLIBCSzHashSetValue(ppRenames, UpperName(old_[i]).c_str(), users_[i]->szName) < 0)
            return -1;
    }
    return nDone;
}

bool Batch::UpdateFollowers(PKVLIBSZHASH pRenames)
{
    if (pRenames->nItems > 0) {
        if (KIVOUserModifySmbConf(pRenames) != 0)
            KIVO_LOG(LOG_ERR, "KIVOUserModifySmbConf failed. kivoerr=0x%04X", KVLIBCErrGet());
        if (KIVOUserModifyGroup(pRenames) != 0)
            KIVO_LOG(LOG_ERR, "KIVOUserModifyGroup failed. kivoerr=0x%04X", KVLIBCErrGet());
    }
    for (int i = 0; i < n_; ++i) {
        if (!done_[i])
            continue;
        USERINetBackupUpdate(old_[i], users_[i]->szName, users_[i]->szPasswd);
        USERIVPNPrivilegeUpdate(users_[i]->szName, old_[i]);
    }
    char homes[16] = {};
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "userHomeEnable", homes, sizeof homes, 0) > 0 &&
        strcasecmp(homes, "yes") == 0)
        USERIHomeFolderUpdate(SZ_USER_HOMES_DIR, done_.data(), old_, users_, n_);
    return USERIFTPChrootUpdate(done_.data(), old_, users_, n_) != 0;
}

int Batch::Answer()
{
    if (KVLIBCMResultCoreSuccess(result_) != 1) {
        // The caller learns why the first item that failed did, not what a
        // later step happened to leave.
        const int* codes = KVLIBCMResultCoreErrorsGet(result_);
        for (int i = 0; codes && i < n_; ++i)
            if (!done_[i] && codes[i] != 0) {
                KVLIBC_ERR_SET(codes[i]);
                break;
            }
        return -1;
    }
    return KVLIBCMResultPluginSuccess(result_) == 1 ? 0 : -1;
}

int Batch::Run(PKVLIBSZHASH* ppChanges)
{
    // Every password of the batch is hashed with the page configured as it starts.
    kivo::CodePageHold codePage;
    MakeListCachesCurrent();
    PKIVOUSERDB pDb = KIVOUserDBOpen();
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    kivo::ScopeExit close([&] { KIVOUserDBClose(pDb); });
    if (!WriteItems(pDb, ppChanges))
        return -1;

    // The account files and everything that follows them are one change: a
    // crash completes the whole batch or leaves all of it undone.
    kivo::accounts::Change change;
    // Only the done renames stay in the change hash.
    Hash renames(KVLIBCSzHashAlloc(512));
    if (!renames) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (RecordDone(renames.addr()) <= 0)
        return -1;
    if (KIVOUserDBDump(pDb) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOUserDBDump failed. kivoerr=0x%04X", KVLIBCErrGet());
        Undo();
        return -1;
    }
    close.dismiss();
    KIVOUserDBClose(pDb);

    const bool chrootFailed = UpdateFollowers(renames.get());
    if (change.Commit() != 0) {
        KIVO_LOG(LOG_ERR, "KIVOUserDBDump failed. kivoerr=0x%04X", KVLIBCErrGet());
        Undo();
        return -1;
    }
    if (chrootFailed && KVLIBCMResultSetPluginError(result_) != 0) {
        KIVO_LOG(LOG_DEBUG, "KVLIBCMResultSetPluginError fail");
        return -1;
    }
    return Answer();
}

}  // namespace

extern "C" int KIVOUserSet(char **ppszOldNames, PKIVOUSER *ppUsers, int n, PKVLIBMRESULT *ppMResult)
{
    // Whatever happens, the hardware daemon and the VPN server hear of it.
    kivo::ScopeExit always([] {
        KIVOCorvdSignal(47);
        USERIRadiusReload();
    });
    if (!ppszOldNames || !ppUsers || !ppMResult || !*ppMResult || n < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (n == 0)
        return 0;
    *ppMResult = KVLIBCMResultInit(*ppMResult, static_cast<unsigned>(n), ERR_SYSTEM_CALL);
    Hash changes(KVLIBCSzHashAlloc(512));
    if (!*ppMResult || !changes) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    int* codes = KVLIBCMResultCoreErrorsGet(*ppMResult);
    if (!codes) {
        KIVO_LOG(LOG_ERR, "KVLIBCMResultCoreErrorsGet fail");
        return -1;
    }
    USERPLUGINDATA plugin;
    int ret = -1;
    if (USERIPluginInit(&plugin, ppszOldNames, ppUsers, n, codes) == 0) {
        if (USERIPluginAction(PLUGIN_PHASE_PRE, &plugin) != 0)
            KIVO_LOG(LOG_ERR, "Fail to execute user plugin (PRE)");
        if (USERICheckLastAdmin(ppszOldNames, ppUsers, n) == 1) {
            for (int i = 0; i < n; ++i)
                USERIRemoteUnmount(ppszOldNames[i], ppUsers[i]);
            if (KVLIBCFileLock(kLockBits | KVLIB_LOCK_EX, 5) != 0) {
                KVLIBC_ERR_SET(ERR_LOCK_BUSY);
            } else {
                // What a killed batch left is finished before this one starts.
                int err = 0;
                if (kivo::accounts::FinishPendingChange(&err) != 0)
                    KVLIBC_ERR_SET(err);
                else
                    ret = Batch(ppszOldNames, ppUsers, n, *ppMResult, plugin).Run(changes.addr());
                if (KVLIBCFileUnlock(kLockBits) != 0) {
                    KVLIBC_ERR_SET(ERR_UNLOCK_FAILED);
                    ret = -1;
                }
            }
        }
    }
    // The caller learns the batch's error, not the hooks'.
    kivo::KeepErrState keep;
    plugin.result = ret;
    if (plugin.common.blInit && USERIPluginAction(PLUGIN_PHASE_POST, &plugin) != 0)
        KIVO_LOG(LOG_ERR, "Fail to execute user plugin (POST)");
    USERIPluginExit(&plugin);
    return ret;
}

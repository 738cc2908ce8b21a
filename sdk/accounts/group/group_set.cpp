#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/err_state.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/share_lists.h"
#include "kivo_plugin.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace {

// The shares' user lists follow a renamed group.
int RenameInShares(PKIVOSHAREDB pShares, const char* szOld, const char* szNew)
{
    return kivo::share::RewriteShareLists(pShares, [&](const char* szList, std::string& out) {
        char* p = nullptr;
        const int r = ReplaceGrpInString(szList, &p, szOld, szNew);
        if (r < 0) {
            KIVO_LOG(LOG_ERR, "ReplaceGrpInString fail KIVOErr=[0x%04X]", KVLIBCErrGet());
            return -1;
        }
        if (r == 1) {
            out = p;
            std::free(p);
        }
        return r;
    });
}

// The id of a group given none: the old group's when it is renamed or
// changed, else the next free one (*pbChosen). False with the error state set.
bool ChooseGid(PKIVOGROUPDB pDb, const char* szOldKey, int cchOld, PKIVOGROUP pGroup, bool* pbChosen)
{
    using namespace kivo::group;
    if (szOldKey) {
        // A changed member list or name keeps the group's id.
        PKIVOGROUP old = nullptr;
        std::string value;
        if (!GetText(pDb->pGRPName, szOldKey, cchOld + 1, value) || KIVOGroupDBUnpack(value.c_str(), &old) != 0) {
            KIVOGroupFree(old);
            return false;
        }
        pGroup->gid = old->gid;
        KIVOGroupFree(old);
    } else if (KIVOGroupGetFreeGid(pDb, &pGroup->gid) != 0) {
        return false;
    } else {
        *pbChosen = true;
    }
    if (pGroup->gid == -1) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    return true;
}

// The group's upper-cased key in szKey, and whether the name is free for a
// new group or names the group changed in place.
bool CheckName(PKIVOGROUPDB pDb, PKIVOGROUP pGroup, bool bModify, char* szKey, size_t cbKey)
{
    const int n = KVLIBCUnicodeUTF8StrUpper(pGroup->szName, szKey, static_cast<int>(cbKey));
    if (n <= 0 || n >= static_cast<int>(cbKey)) {
        KIVO_LOG(LOG_NOTICE, "pGroup->szName[%s] is BAD.", pGroup->szName);
        KVLIBC_ERR_SET(ERR_GROUP_INVALID_NAME);
        return false;
    }
    const bool bExists = KIVOGroupDBCheckExists(pDb, szKey, n, nullptr, 0) == 1;
    if (bModify && !bExists) {
        KVLIBC_ERR_SET(ERR_GROUP_NOT_FOUND);
        return false;
    }
    if (!bModify && bExists) {
        KVLIBC_ERR_SET(ERR_GROUP_EXISTS);
        return false;
    }
    return true;
}

// Everything that reads or writes the group file, smb.conf and the caches,
// under the account locks so that no other writer sees it half done; the
// stored name of the old group in oldStored.
int SetLocked(const char* szOldName, PKIVOGROUP pGroup, std::string& oldStored)
{
    using namespace kivo::group;
    int err = 0;
    if (kivo::accounts::FinishPendingChange(&err) != 0) {
        KVLIBC_ERR_SET(err);
        return -1;
    }
    // The group file and smb.conf change together (with a user set's change
    // when this runs within one).
    kivo::accounts::Change change;
    // A share cache built after the rename would drop the old name from
    // every list before the walk could follow it: it is made current first.
    PKIVOSHAREDB pShares = szOldName && std::strcmp(szOldName, pGroup->szName) != 0 ? KIVOShareDBOpen() : nullptr;
    kivo::ScopeExit closeShares([&] {
        if (pShares)
            KIVOShareDBClose(pShares);
    });
    PKIVOGROUPDB pDb = KIVOGroupDBOpen();
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    kivo::ScopeExit close([&] { KIVOGroupDBClose(pDb); });
    const bool bModify = szOldName && KVLIBCUnicodeUTF8StrCaseCmp(szOldName, pGroup->szName) == 0;
    char szOldKey[128];
    int cchOld = 0;
    if (szOldName) {
        cchOld = UpperName(szOldName, szOldKey, sizeof szOldKey);
        if (cchOld <= 0) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
        char szStored[128];
        if (KIVOGroupDBCheckExists(pDb, szOldKey, cchOld, szStored, sizeof szStored) != 1) {
            KVLIBC_ERR_SET(ERR_GROUP_NOT_FOUND);
            return -1;
        }
        oldStored = szStored;
    }
    bool bChosen = false;
    if (pGroup->gid == -1 && !ChooseGid(pDb, szOldName ? szOldKey : nullptr, cchOld, pGroup, &bChosen))
        return -1;
    char szKey[128];
    if (!CheckName(pDb, pGroup, bModify, szKey, sizeof szKey))
        return -1;
    if (KIVOGroupDBSet(pDb, szOldName ? szOldKey : nullptr, cchOld, pGroup) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOGroupDBSet failed. kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    if (bChosen && !kivo::accounts::StoreCurrentId(pDb->pGRPGID, SZK_GROUPDB_CURRENT_GID, pGroup->gid))
        return -1;
    if (KIVOGroupDBDump(pDb) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOGroupDBDump failed. kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    close.dismiss();
    KIVOGroupDBClose(pDb);
    int ret = 0;
    if (szOldName && oldStored != pGroup->szName && RenameInShares(pShares, oldStored.c_str(), pGroup->szName) != 0) {
        KIVO_LOG(LOG_ERR, "Rename group in smb.conf failed.");
        ret = -1;
    }
    // The group keeps its new name even when the shares could not follow.
    if (change.Commit() != 0)
        return -1;
    return ret;
}

void SetNames(PLUGIN_COMMON_DATA* pPlugin, const char* szOldName, const char* szName, int result)
{
    KIVOPluginSetArgInt(pPlugin, "RESULT", result);
    KIVOPluginSetArg(pPlugin, "ORIGIN_GROUP_NAME", szOldName ? szOldName : "");
    KIVOPluginSetArg(pPlugin, "GROUP_NAME", szName);
}

}  // namespace

extern "C" int KIVOGroupSet(const char* szOldName, PKIVOGROUP pGroup)
{
    if (!pGroup || !pGroup->szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PLUGIN_COMMON_DATA plugin{};
    KIVOPluginInit("group", "group_set", &plugin);
    SetNames(&plugin, szOldName, pGroup->szName, 0);
    KIVOPluginAction(PLUGIN_PHASE_PRE, &plugin);

    int ret = -1;
    {
        kivo::LockGuard lock = kivo::accounts::AccountLocks(KVLIB_LOCK_PW | KVLIB_LOCK_GR | KVLIB_LOCK_SMB, true);
        std::string oldStored;
        if (lock.Held())
            ret = SetLocked(szOldName, pGroup, oldStored);
        // Released before the "--post" plug-ins, which may read groups.
        if (lock.Release() != 0)
            ret = -1;
    }
    kivo::KeepErrState keep;
    SetNames(&plugin, szOldName, pGroup->szName, ret);
    KIVOPluginAction(PLUGIN_PHASE_POST, &plugin);
    KIVOPluginExit(&plugin);
    return ret;
}

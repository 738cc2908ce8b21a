// Local users leave uid 1022, which newer firmware keeps for itself; a user
// whose ids cannot be read and whose password line is gone loses its SMB
// password and application privileges with it.
#include "steps/accounts/account_steps.h"
#include "steps/accounts/internal.h"
#include "steps/common/step_log.h"

#include <string>
#include <vector>

#include "kivo_cxx/user_reads.h"
#include "kivo_user.h"
#include "kivo_user_set.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_mresult.h"
#include "kvlib_unicode.h"

namespace {

using User = kivo::BlockOwner<KIVOUSER, KIVOUserFree>;
using MResult = kivo::BlockOwner<KVLIBMRESULT, KVLIBCMResultFree>;

// Removes the line beginning with key; a missing line is nothing to do.
void RemoveLine(const char* szFile, const std::string& key)
{
    if (KVLIBCFileSetLine(szFile, key.c_str(), nullptr, KVLIBC_FILE_LINE_PREFIX) < 0)
        UPDT_STEP_LOG(LOG_ERR, "Remove %s failed from %s", key.c_str(), szFile);
}

bool HasLine(const char* szFile, const std::string& key)
{
    char szLine[8];
    const int got = KVLIBCFileGetLine(szFile, key.c_str(), szLine, sizeof(szLine), KVLIBC_FILE_LINE_PREFIX);
    // A line longer than the buffer is still a line.
    return got > 0 || (got < 0 && KVLIBCErrGet() == ERR_BUFFER_TOO_SMALL);
}

void DropLostUser(const char* szName)
{
    const std::string name(szName);
    RemoveLine(SZF_PASSWD, name + ":x:" + std::to_string(KIVO_USER_UID_LEGACY) + ":");
    if (HasLine(SZF_PASSWD, name + ":x:"))
        return;
    RemoveLine(SZF_SMBPASSWD, name + ":");
    char szUpper[KIVO_USER_KEY_MAX];
    if (KVLIBCUnicodeUTF8StrUpper(szName, szUpper, sizeof(szUpper)) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return;
    }
    RemoveLine(SZF_APPPRIVILEGE, std::string(szUpper) + ":");
}

}  // namespace

extern "C" int UPDTRenewUserID(void)
{
    MResult result(KVLIBCMResultAlloc());
    kivo::updt::SzList users(KVLIBCSzListAlloc(512));
    if (!users || !result) {
        UPDT_STEP_LOG(LOG_ERR, "Out of memory.");
        return -1;
    }
    if (KIVOUserEnum(users.addr(), KIVO_USER_LOCAL) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "fail to enumerate all users! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    // The ids of every user are read under one lock and one cache; the
    // changes, which take the lock exclusively, come after.
    const int n = users.get()->nItem;
    std::vector<int> uids(static_cast<size_t>(n), -1);
    std::vector<char> lost(static_cast<size_t>(n), 0);
    {
        kivo::user::UserReads reads;
        for (int i = 0; i < n; ++i) {
            int gid = -1;
            lost[i] = KIVOUserGetUGID(KVLIBCSzListGet(users.get(), i), &uids[i], &gid) < 0;
        }
    }
    for (int i = 0; i < n; ++i) {
        const char* szName = KVLIBCSzListGet(users.get(), i);
        if (lost[i]) {
            UPDT_STEP_LOG(LOG_ERR, "get uid/gid failed for %s.", szName);
            DropLostUser(szName);
            continue;
        }
        if (uids[i] != KIVO_USER_UID_LEGACY)
            continue;
        User user;
        if (KIVOUserGet(szName, user.addr()) < 0) {
            UPDT_STEP_LOG(LOG_ERR, "Renew ( create) user[%s] uid failed.", szName);
            continue;
        }
        user.get()->uid = -1;
        char* names[] = {const_cast<char*>(szName)};
        PKIVOUSER records[] = {user.get()};
        if (KIVOUserSet(names, records, 1, result.addr()) < 0)
            UPDT_STEP_LOG(LOG_ERR, "Renew ( create) user[%s] uid failed.", szName);
    }
    return 0;
}

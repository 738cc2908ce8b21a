// The user list of newer firmware, from the local users and their mail
// addresses; written whole or not at all.
#include "steps/accounts/account_steps.h"
#include "steps/common/step_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/key_values.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace {

struct UserChain {
    PKIVOLOCALUSERINFO p = nullptr;
    ~UserChain() { KIVOLocalUserInfoFree(&p); }
};

}  // namespace

extern "C" int UPDTKivoUserConfInit(void)
{
    struct stat st {};
    const bool exists = stat(SZF_KIVOUSER, &st) == 0;
    if (exists)
        st.st_mode = (st.st_mode & ~07777) | 0644;
    kivo::FileRewrite out;
    if (out.Begin(SZF_KIVOUSER, exists ? &st : nullptr, 0644) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "get user uid failed. errno=%d", errno);
        return UPDT_STEP_RESULT(UPDT_RESULT_RET, -1);
    }
    UserChain users;
    if (KIVOLocalUserInfoEnum(&users.p) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "KIVOLocalUserInfoEnum failed. kivoerr=[0x%04X]", KVLIBCErrGet());
        return UPDT_STEP_RESULT(UPDT_RESULT_RET, -1);
    }
    // The mail file is read once for all users: a lookup of each would read
    // it again for every user.
    std::unordered_map<std::string, std::string> mails;
    const bool mailRead = kivo::ReadKeyValues("/etc/mail", mails) == 0;
    const int mailErr = KVLIBCErrGet();
    int ret = 0;
    for (PKIVOLOCALUSERINFO p = users.p; p; p = p->pNext) {
        if (p->uid <= KIVO_USER_UID_GUEST || !p->szName)
            continue;
        // Cleared for each user: a failed lookup must never leave the last
        // user's address behind.
        char szMail[1024] = {};
        const auto mail = mails.find(p->szName);
        if (!mailRead) {
            UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileGetKeyValue failed. kivoerr=[0x%04X]", mailErr);
        } else if (mail != mails.end() && mail->second.size() >= sizeof(szMail)) {
            KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
            UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileGetKeyValue failed. kivoerr=[0x%04X]", KVLIBCErrGet());
        } else if (mail != mails.end()) {
            std::memcpy(szMail, mail->second.c_str(), mail->second.size() + 1);
        }
        char szLine[1524];
        snprintf(szLine, sizeof(szLine), "%s:11:%s", p->szName, szMail);
        if (!out.Write(szLine) || !out.Write("\n")) {
            UPDT_STEP_LOG(LOG_ERR, "fprintf failed. errno:%d, message:%m", errno);
            ret = -1;
            break;
        }
    }
    if (ret == 0 && out.Commit() != 0) {
        UPDT_STEP_LOG(LOG_ERR, "fchmod failed. errno:%d, message:%m", out.LastErrno());
        ret = -1;
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_RET, ret);
}

#include <cstring>
#include <string>
#include <strings.h>

#include "internal.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"
#include "nss.h"

namespace {

// Directories hold their users by the bare name, and the device names them
// with its login suffix: "erin@kivo.test" is the directory's "erin", unless
// "erin" is a local account, which a directory user never stands for.
int DirectoryUserByBareName(const char *szName, PKIVOUSER *ppUser)
{
    const char *at = std::strrchr(szName, '@');
    char szSuffix[256] = "";
    if (!at || at == szName || KIVOLDAPLoginSuffixGet(szSuffix, sizeof szSuffix) != 0 ||
        strcasecmp(at + 1, szSuffix) != 0) {
        KVLIBC_ERR_SET(ERR_USER_NOT_FOUND);
        return -1;
    }
    const std::string bare(szName, static_cast<size_t>(at - szName));
    PKIVOUSER pLocal = nullptr;
    if (USERILocalGet(bare.c_str(), &pLocal) == 0) {
        KIVOUserFree(pLocal);
        KVLIBC_ERR_SET(ERR_USER_NOT_FOUND);
        return -1;
    }
    return kivo::user::RecordFromNss(bare.c_str(), 0, ppUser, szName);
}

}  // namespace

int USERINssGet(const char *szName, PKIVOUSER *ppUser)
{
    if (!szName || !ppUser) {
        KVLIBCErrInvalidArgument(!szName ? "((void *)0) != szUserName" : "NULL != ppUser", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (kivo::user::RecordFromNss(szName, 0, ppUser) == 0)
        return 0;
    if (KIVOUserNameKind(szName) != KIVO_USER_LDAP || KVLIBCErrGet() != ERR_USER_NOT_FOUND)
        return -1;
    return DirectoryUserByBareName(szName, ppUser);
}

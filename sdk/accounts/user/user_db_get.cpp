/*
 * Assembles one user from separate keyed records. The passwd line comes first and decides the
 * path: a name that is not local is answered from that line alone, with an empty password. A local
 * one also needs its shadow line, while the pPWDKivoser line may be absent and only adds privilege
 * and mail. *ppUser is handed to KIVOUserAlloc once the needed records have been read and parsed.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KIVOUserDBGet(PKIVOUSERDB pDb, const char *szKey, PKIVOUSER *ppUser)
{
    using kivo::user::GetText;
    if (!pDb || !szKey || !ppUser || !pDb->pPWDName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const size_t cbKey = std::strlen(szKey) + 1;
    kivo::CPtr<KIVOPASSWDREC> ownPw(kivo::user::FetchPasswd(pDb, szKey, cbKey));
    PKIVOPASSWDREC pPw = ownPw.get();
    if (!pPw)
        return -1;
    if (KIVOUserNameKind(pPw->szName) != KIVO_USER_LOCAL)
        return KIVOUserAlloc(ppUser, pPw->szName, "", pPw->uid, pPw->gid, pPw->szGecos, pPw->szHome, pPw->szShell, -1,
                             0, nullptr);

    std::string shadowLine;
    if (!GetText(pDb->pPWDShadow, szKey, cbKey, shadowLine))
        return -1;
    PKIVOSHADOWREC pSh = nullptr;
    size_t cbSh = 0;
    if (KIVOUserDBUnpackShadow(shadowLine.c_str(), &pSh, &cbSh) != 0)
        return -1;
    kivo::CPtr<KIVOSHADOWREC> ownSh(pSh);

    int privilege = 0;
    std::string mail;
    bool bMail = false;
    std::string misc;
    // The key "admin", in any letter case, skips this record, so its privilege stays 0 and its
    // mail null.
    if (strcasecmp(szKey, "admin") != 0 && GetText(pDb->pPWDKivoser, szKey, cbKey, misc)) {
        const size_t c1 = misc.find(':');
        if (c1 == std::string::npos) {
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
            return -1;
        }
        // With "bob:0:b@x", c1 is 3 and atoi stops at the second colon, giving 0; c2 is 5 and the
        // mail is "b@x". Without a second colon the mail stays null instead of empty.
        privilege = std::atoi(misc.c_str() + c1 + 1);
        const size_t c2 = misc.find(':', c1 + 1);
        if (c2 != std::string::npos) {
            mail = misc.substr(c2 + 1);
            bMail = true;
        }
    }
    // Every ':' and ';' becomes at most two characters when escaped.
    std::vector<char> gecos(std::strlen(pPw->szGecos) + 1);
    if (KVLIBCStrDecodeColon(pPw->szGecos, gecos.data(), static_cast<int>(gecos.size())) < 0)
        return -1;
    // A shadow minimum of 100000 against a maximum of 99999, as KIVOUserDBSet writes for
    // bNoChangePw, gives 1 here; a minimum of 0 gives 0.
    if (KIVOUserAlloc(ppUser, pPw->szName, pSh->szPasswd, pPw->uid, pPw->gid, gecos.data(), pPw->szHome,
                      pPw->szShell, pSh->expire, pSh->min >= pSh->max ? 1 : 0, bMail ? mail.c_str() : nullptr) != 0)
        return -1;
    (*ppUser)->privilege = privilege;
    return 0;
}

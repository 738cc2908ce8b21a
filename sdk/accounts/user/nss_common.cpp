/*
 * Looks up passwd and shadow entries through the reentrant libc calls and turns them into user
 * records. RecordFromNss fetches the passwd entry first, then the shadow entry under the name
 * found there, and allocates the record while both buffers are still alive. The passwd entry is
 * required, the shadow entry is not.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <shadow.h>
#include <string>

#include "internal.h"
#include "kivo_cxx/account_cache.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"
#include "nss.h"

namespace kivo::user {

namespace {
constexpr size_t kFirst = 4096;
constexpr size_t kLimit = 268435456;
}  // namespace

// The strings in pw point into buf, so buf must outlive pw and stay unresized while pw is in use.
int GrowingPasswd(const char* szName, unsigned uid, struct passwd* pw, std::vector<char>& buf)
{
    size_t cb = kFirst;
    for (;;) {
        try {
            buf.resize(cb);
        } catch (...) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
        struct passwd* res = nullptr;
        const int e = szName ? getpwnam_r(szName, pw, buf.data(), buf.size(), &res)
                             : getpwuid_r(static_cast<uid_t>(uid), pw, buf.data(), buf.size(), &res);
        if (e == ERANGE) {
            // The limit itself is still tried: 134217728 doubles to exactly 268435456 and passes,
            // and only the next ERANGE gives up.
            if (cb * 2 > kLimit) {
                if (szName)
                    KIVO_LOG(LOG_ERR, "getpwnam_r failed. [%s]. Too many buffer needed.", szName);
                else
                    KIVO_LOG(LOG_ERR, "getpwuid_r failed. [%u]. Too many buffer needed.", uid);
                KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
                return -1;
            }
            cb *= 2;
            continue;
        }
        // A missing entry can come back as 0 with a null res, so res decides success and e only
        // picks the error.
        if (!res) {
            KVLIBC_ERR_SET(e == 0 || e == ENOENT ? ERR_USER_NOT_FOUND : ERR_SYSTEM_CALL);
            return -1;
        }
        return 0;
    }
}

bool GrowingShadow(const char* szName, struct spwd* sp, std::vector<char>& buf)
{
    for (size_t cb = kFirst;; cb *= 2) {
        if (cb > kLimit) {
            KIVO_LOG(LOG_ERR, "getspnam_r failed. [%s]. Too many buffer needed.", szName);
            return false;
        }
        try {
            buf.resize(cb);
        } catch (...) {
            return false;
        }
        struct spwd* res = nullptr;
        const int e = getspnam_r(szName, sp, buf.data(), buf.size(), &res);
        if (e == ERANGE)
            continue;
        return res != nullptr;
    }
}

int Today()
{
    // Whole days since the epoch, the unit in which shadow entries count their last change.
    return static_cast<int>(time(nullptr) / 86400);
}

int RecordFromNss(const char* szName, unsigned uid, PKIVOUSER* ppUser, const char* szAs)
{
    struct passwd pw;
    std::vector<char> buf;
    if (GrowingPasswd(szName, uid, &pw, buf) != 0)
        return -1;
    struct spwd sp;
    std::vector<char> spBuf;
    // Without a shadow entry the record is still made, with an empty hash, expiry -1 and no bar on
    // changing the password.
    const bool bShadow = GrowingShadow(pw.pw_name, &sp, spBuf);
    const int expire = bShadow ? static_cast<int>(sp.sp_expire) : -1;
    // With a last change on day 20000 and a minimum of 7, day 20003 gives 1 and day 20007 gives 0.
    const int bNoChange = bShadow && Today() - sp.sp_lstchg < sp.sp_min ? 1 : 0;
    // winbind answers in lower case: the record keeps the controller's spelling.
    std::string name = szAs ? szAs : pw.pw_name;
    if (!szAs && KIVOUserNameKind(pw.pw_name) == KIVO_USER_DOMAIN)
        kivo::accounts::DomainSpelling(SZF_DOMAIN_USER, pw.pw_name, name);
    const int r = KIVOUserAlloc(ppUser, name.c_str(), bShadow ? sp.sp_pwdp : "", static_cast<int>(pw.pw_uid),
                                static_cast<int>(pw.pw_gid), pw.pw_gecos, pw.pw_dir, pw.pw_shell, expire, bNoChange,
                                nullptr);
    // Wipes the password hash from the buffer, which must wait until KIVOUserAlloc has read
    // sp_pwdp out of it.
    if (bShadow)
        explicit_bzero(spBuf.data(), spBuf.size());
    return r;
}

void CopyOut(char* szOut, int cbOut, const char* szIn)
{
    if (szOut && cbOut > 0)
        std::snprintf(szOut, static_cast<size_t>(cbOut), "%s", szIn ? szIn : "");
}

// A null pbNoChangePw leaves both outputs untouched; otherwise pExpire must be valid as well,
// since both get defaults before the lookup.
void ShadowFlags(const char* szName, int* pbNoChangePw, int* pExpire)
{
    if (!pbNoChangePw)
        return;
    *pbNoChangePw = 0;
    *pExpire = 100000;
    int lastChg = 0, min = 0;
    if (USERINssShadowGet(szName, nullptr, 0, &lastChg, &min, nullptr, nullptr, nullptr, pExpire) == 1 &&
        Today() - lastChg < min)
        *pbNoChangePw = 1;
}

}  // namespace kivo::user

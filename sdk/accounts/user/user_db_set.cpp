#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_listdb.h"
#include "kvlib_string.h"
#include "kvlib_unicode.h"

namespace {

using kivo::user::GetText;
using kivo::user::SetText;
using User = kivo::BlockOwner<KIVOUSER, KIVOUserFree>;
using List = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

bool SetFieldHasAny(const char* sz, const char* chars)
{
    return sz && std::strpbrk(sz, chars) != nullptr;
}

// What the stored user brings to a replacement.
struct Stored {
    User user;
    std::string smb;      // the SMB line, empty when there is none
    std::string lm, nt;   // its hash fields
    List privileges;      // NULL when the user had none
    bool bKeepUid = false;
};

// The hash fields of an SMB line, which must have exactly seven (else 0x4000).
bool SplitSmb(const std::string& line, std::string& lm, std::string& nt)
{
    List f(KVLIBCSzListAlloc(512));
    if (!f || KVLIBCStrSep(line.c_str(), ":", f.addr()) < 0 || f.get()->nItem != 7) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return false;
    }
    lm = KVLIBCSzListGet(f.get(), 2);
    nt = KVLIBCSzListGet(f.get(), 3);
    return true;
}

// A replacement keeps what the caller did not give: the stored records read,
// the old ones removed.
bool TakeStored(PKIVOUSERDB pDb, const char* szOldKey, size_t cbOld, const char* szNewKey, const PKIVOUSER u,
                Stored& st)
{
    if (KIVOUserDBGet(pDb, szOldKey, st.user.addr()) != 0) {
        KVLIBC_ERR_SET(ERR_USER_NOT_FOUND);
        return false;
    }
    if (GetText(pDb->pPWDSMB, szOldKey, cbOld, st.smb)) {
        if (!SplitSmb(st.smb, st.lm, st.nt))
            return false;
    } else if (KVLIBCErrGet() != ERR_NOT_FOUND) {
        return false;
    } else {
        st.smb.clear();
    }
    st.privileges.reset(KVLIBCListDBGet1(pDb->pPWDAppPriv, szOldKey, 0));
    if (KIVOUserDBDelete(pDb, szOldKey) == 0)
        return true;
    if (KVLIBCErrGet() != ERR_USER_PROTECTED_UID || std::strcmp(szNewKey, szOldKey) != 0)
        return false;
    // A protected account keeps its uid record, so its name record must
    // carry the same uid: another one would leave the two disagreeing.
    if (u->uid != st.user.get()->uid) {
        KVLIBC_ERR_SET(ERR_USER_PROTECTED_UID);
        return false;
    }
    st.bKeepUid = true;
    return true;
}

// Points fields of the caller's record at defaults or escaped copies for the
// write, and gives back the ones that must not stay.
class Defaults {
public:
    Defaults(PKIVOUSER u, bool bNew) : u_(u), home_(u->szHome), gecos_(u->szGecos)
    {
        if (!u->szHome || !*u->szHome) {
            std::snprintf(homeBuf_, sizeof homeBuf_, "/var/services/homes/%s", u->szName);
            u->szHome = homeBuf_;
        }
        if (!u->szShell || !*u->szShell)
            u->szShell = const_cast<char*>("/bin/csh");
        // A replacement without a password keeps the stored one.
        if (!u->szPasswd && bNew)
            u->szPasswd = const_cast<char*>("");
        if (!u->szMail)
            u->szMail = const_cast<char*>("");
    }
    ~Defaults()
    {
        u_->szHome = home_;
        u_->szGecos = gecos_;
    }
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;
    // The description escaped for the passwd line; false on a failure.
    bool EscapeGecos()
    {
        const char* g = gecos_ ? gecos_ : "";
        escaped_.assign(2 * std::strlen(g) + 1, '\0');
        if (KVLIBCStrEncodeColon(g, escaped_.data(), static_cast<int>(escaped_.size())) < 0)
            return false;
        u_->szGecos = escaped_.data();
        return true;
    }

private:
    PKIVOUSER u_;
    char* home_;
    char* gecos_;
    char homeBuf_[524];
    std::string escaped_;
};

// The name, uid, misc and privilege records of the user under szKey.
bool WriteNameRecords(PKIVOUSERDB pDb, const PKIVOUSER pUser, const char* szKey, size_t cbKey, const Stored& st)
{
    using namespace kivo::user;
    char* line = nullptr;
    size_t cbLine = 0;
    kivo::ScopeExit freeLine([&] { std::free(line); });
    const int cchLine = KIVOUserDBPack(pUser, &line, &cbLine);
    if (cchLine < 0 || KVLIBCBdbSet(pDb->pPWDName, szKey, cbKey, line, static_cast<size_t>(cchLine)) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbSet pPWDName %s failed. kivoerr=0x%04X", szKey, KVLIBCErrGet());
        return false;
    }
    if (!st.bKeepUid) {
        const std::string uidKey = IdKey(static_cast<unsigned>(pUser->uid));
        if (KVLIBCBdbSet(pDb->pPWDUID, uidKey.data(), uidKey.size(), szKey, cbKey) != 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCBdbSet pPWDUID failed. kivoerr=0x%04X", KVLIBCErrGet());
            return false;
        }
    }
    char misc[16384];
    const int cchMisc = std::snprintf(misc, sizeof misc, "%s:0:%s", pUser->szName, pUser->szMail);
    if (cchMisc < 0 || cchMisc >= static_cast<int>(sizeof misc)) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        KIVO_LOG(LOG_ERR, "KVLIBCBdbSet pPWDKivoser failed. kivoerr=0x%04X", KVLIBCErrGet());
        return false;
    }
    if (!SetText(pDb->pPWDKivoser, szKey, cbKey, misc)) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbSet pPWDKivoser failed. kivoerr=0x%04X", KVLIBCErrGet());
        return false;
    }
    if (st.privileges && KVLIBCListDBSet1(pDb->pPWDAppPriv, szKey, st.privileges.get(), 0) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCListDBSet1 failed. kivoerr=" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return false;
    }
    return true;
}

// The shadow and SMB records of the user under szKey.
bool WritePassword(PKIVOUSERDB pDb, const PKIVOUSER pUser, const char* szKey, size_t cbKey, bool bReplace,
                   const Stored& st)
{
    using namespace kivo::user;
    // The password: a new user's gets a fresh salt; the stored hash handed
    // back, or no password on a replacement, keeps it; a new plain password
    // keeps the stored salt.
    const char* storedHash = st.user ? st.user.get()->szPasswd : nullptr;
    std::string hash;
    bool bChanged = false;
    if (!bReplace || (pUser->szPasswd && std::strcmp(pUser->szPasswd, storedHash) != 0)) {
        const char* h = SzSDKIWrapMD5Encrypt(pUser->szPasswd, bReplace ? storedHash : "");
        if (!h) {
            KIVO_LOG(LOG_ERR, "SzSDKIWrapMD5Encrypt failed. kivoerr=0x%04X", KVLIBCErrGet());
            return false;
        }
        hash = h;
        bChanged = true;
    } else {
        hash = storedHash;
    }
    const long lastchg = static_cast<long>(std::time(nullptr) / 86400);
    const long min = pUser->bNoChangePw == 1 ? 100000 : 0;
    char shadow[1024];
    const int cchShadow =
        pUser->expire >= 0
            ? std::snprintf(shadow, sizeof shadow, "%s:%s:%ld:%ld:%d:7::%ld:", pUser->szName, hash.c_str(), lastchg,
                            min, 99999, static_cast<long>(pUser->expire))
            : std::snprintf(shadow, sizeof shadow, "%s:%s:%ld:%ld:%d:7:::", pUser->szName, hash.c_str(), lastchg, min,
                            99999);
    if (cchShadow < 0 || cchShadow >= static_cast<int>(sizeof shadow) ||
        !SetText(pDb->pPWDShadow, szKey, cbKey, shadow)) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbSet pPWDShadow failed. kivoerr=0x%04X", KVLIBCErrGet());
        return false;
    }

    std::string lm = st.lm, nt = st.nt;
    if (bChanged) {
        char szLM[33], szNT[33];
        if (USERILMHashHex(pUser->szPasswd, szLM) != 0 || USERINTHashHex(pUser->szPasswd, szNT) != 0)
            return false;
        lm = szLM;
        nt = szNT;
    } else if (st.smb.empty()) {
        // Without a plain password there is nothing to make SMB hashes of:
        // the user gets an SMB line when one is set.
        return true;
    }
    char smb[1024];
    const int cchSmb = std::snprintf(smb, sizeof smb, "%s:%d:%s:%s:[U          ]:LCT-%08X:", pUser->szName,
                                     pUser->uid, lm.c_str(), nt.c_str(), static_cast<unsigned>(std::time(nullptr)));
    if (cchSmb < 0 || cchSmb >= static_cast<int>(sizeof smb) || !SetText(pDb->pPWDSMB, szKey, cbKey, smb)) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbSet pPWDSMB failed. kivoerr=0x%04X", KVLIBCErrGet());
        return false;
    }
    return true;
}

}  // namespace

extern "C" int KIVOUserDBSet(PKIVOUSERDB pDb, const char *szOldKey, int cchOldKey, PKIVOUSER pUser)
{
    using namespace kivo::user;
    if (!pDb || !pUser || (szOldKey && cchOldKey <= 0)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!KIVOUserIsValidName(pUser->szName)) {
        KVLIBC_ERR_SET(ERR_USER_INVALID_NAME);
        return -1;
    }
    // Checked before the old records go: each field must stay one field of
    // its line.
    if (SetFieldHasAny(pUser->szHome, ":\r\n") || SetFieldHasAny(pUser->szShell, ":\r\n") || SetFieldHasAny(pUser->szGecos, "\r\n") ||
        SetFieldHasAny(pUser->szMail, "\r\n")) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char szKey[KIVO_USER_KEY_MAX];
    const int n = KVLIBCUnicodeUTF8StrUpper(pUser->szName, szKey, sizeof szKey);
    if (n <= 0 || n >= static_cast<int>(sizeof szKey)) {
        KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper failed [%s]", pUser->szName);
        if (KVLIBCErrGet() == 0 || n >= static_cast<int>(sizeof szKey))
            KVLIBC_ERR_SET(ERR_USER_INVALID_NAME);
        return -1;
    }
    const size_t cbKey = static_cast<size_t>(n) + 1;

    Stored st;
    if (szOldKey) {
        if (!TakeStored(pDb, szOldKey, static_cast<size_t>(cchOldKey) + 1, szKey, pUser, st))
            return -1;
    } else if (KIVOUserDBCheckExists(pDb, szKey, n, nullptr, 0) == 1) {
        KVLIBC_ERR_SET(ERR_USER_EXISTS);
        return -1;
    }

    Defaults defaults(pUser, szOldKey == nullptr);
    if (!defaults.EscapeGecos())
        return -1;
    if (!WriteNameRecords(pDb, pUser, szKey, cbKey, st))
        return -1;
    return WritePassword(pDb, pUser, szKey, cbKey, szOldKey != nullptr, st) ? 0 : -1;
}

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"
#include "kvlib_unicode.h"

namespace kivo::user {

const SlotFile kOpenOrder[kSlots] = {
    {kName, SZ_USERDB_NAME_SUFFIX, false},       {kMisc, SZ_USERDB_MISC_SUFFIX, false},
    {kShadow, SZ_USERDB_SHADOW_SUFFIX, false},   {kSmb, SZ_USERDB_SMB_SUFFIX, false},
    {kUid, SZ_USERDB_UID_SUFFIX, true},          {kAppPriv, SZ_USERDB_APPPRIV_SUFFIX, false},
};

PKVLIBBDB& SlotOf(KIVOUSERDB* pDb, Slot s)
{
    switch (s) {
    case kName:
        return pDb->pPWDName;
    case kUid:
        return pDb->pPWDUID;
    case kSmb:
        return pDb->pPWDSMB;
    case kMisc:
        return pDb->pPWDKivoser;
    case kShadow:
        return pDb->pPWDShadow;
    default:
        return pDb->pPWDAppPriv;
    }
}

size_t UpperKey(const char* szName, char* buf, int cb)
{
    const int n = szName ? KVLIBCUnicodeUTF8StrUpper(szName, buf, cb) : -1;
    if (n < 0 || n >= cb) {
        KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper failed, str=%s", szName ? szName : "(null)");
        if (n >= cb || KVLIBCErrGet() == 0)
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    return static_cast<size_t>(n) + 1;
}

std::string UidKey(unsigned uid)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016u", uid);
    return std::string(buf, 17);
}

bool GetText(PKVLIBBDB pDb, const void* pKey, size_t cbKey, std::string& out)
{
    void* p = nullptr;
    size_t cb = 0;
    if (KVLIBCBdbGet(pDb, pKey, cbKey, &p, &cb) != 0) {
        KVLIBCBdbFree(p);
        return false;
    }
    // Values carry their NUL; a damaged one without it is cut at its end.
    out.assign(static_cast<const char*>(p), strnlen(static_cast<const char*>(p), cb));
    KVLIBCBdbFree(p);
    return true;
}

bool SetText(PKVLIBBDB pDb, const char* szKey, size_t cbKey, const std::string& value)
{
    return KVLIBCBdbSet(pDb, szKey, cbKey, value.c_str(), value.size() + 1) == 0;
}

UserLock::UserLock(bool exclusive)
{
    held_ = KVLIBCFileLock(KVLIB_LOCK_PW | (exclusive ? KVLIB_LOCK_EX : KVLIB_LOCK_SH), 5) == 0;
}

UserLock::~UserLock()
{
    Release();
}

int UserLock::Release()
{
    if (!held_)
        return 0;
    held_ = false;
    if (KVLIBCFileUnlock(KVLIB_LOCK_PW) != 0) {
        KVLIBC_ERR_SET(ERR_UNLOCK_FAILED);
        return -1;
    }
    return 0;
}

LockedCache::LockedCache(bool exclusive) : lock_(exclusive)
{
    if (!lock_.Held())
        return;
    db_ = KIVOUserDBOpen();
    if (!db_)
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
}

int LockedCache::Finish(int r)
{
    KIVOUserDBClose(db_);
    db_ = nullptr;
    return lock_.Release() != 0 ? -1 : r;
}

PKIVOPASSWDREC FetchPasswd(PKIVOUSERDB pDb, const char* szKey, size_t cbKey)
{
    std::string line;
    if (!GetText(pDb->pPWDName, szKey, cbKey, line)) {
        KVLIBC_ERR_SET(ERR_USER_NOT_FOUND);
        return nullptr;
    }
    PKIVOPASSWDREC pPw = nullptr;
    size_t cbPw = 0;
    if (KIVOUserDBUnpackPasswd(line.c_str(), &pPw, &cbPw) != 0) {
        std::free(pPw);
        return nullptr;
    }
    return pPw;
}

RootEuid::RootEuid() : old_(geteuid())
{
    if (old_ == 0)
        return;
    if (seteuid(0) != 0)
        KIVO_LOG(LOG_ERR, "Fail to seteuid(0).");
    else
        switched_ = true;
}

RootEuid::~RootEuid()
{
    if (switched_ && seteuid(old_) != 0)
        KIVO_LOG(LOG_ERR, "Fail to seteuid(%u).", static_cast<unsigned>(old_));
}

bool IsOptionalSource(const char* szPath)
{
    // Files a fresh device may lack; every account call would fail otherwise.
    return std::strcmp(szPath, SZF_KIVOUSER) == 0 || std::strcmp(szPath, SZF_SMBPASSWD) == 0 ||
           std::strcmp(szPath, SZF_APPPRIVILEGE) == 0;
}

bool SourceTime(const char* szPath, bool bOptional, time_t* pTime)
{
    struct stat st;
    if (stat(szPath, &st) == 0) {
        *pTime = st.st_mtime;
        return true;
    }
    if (errno == ENOENT && bOptional) {
        *pTime = 0;
        return true;
    }
    KVLIBC_ERR_SET(errno == EACCES ? ERR_PERMISSION_DENIED
                   : errno == ENOMEM ? ERR_OUT_OF_MEMORY
                   : errno == ENOENT ? ERR_NO_RECORD
                                     : ERR_STAT_FAILED);
    return false;
}

bool ForEachLine(const char* szPath, bool (*fn)(void* ctx, std::string& line, int lineNo), void* ctx,
                 bool* pbMissing)
{
    if (pbMissing)
        *pbMissing = false;
    UniqueFile fp(std::fopen(szPath, "re"));
    if (!fp) {
        if (pbMissing)
            *pbMissing = errno == ENOENT;
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return false;
    }
    char* buf = nullptr;
    size_t cb = 0;
    int lineNo = 0;
    bool ok = true;
    ssize_t n;
    std::string line;
    while ((n = getline(&buf, &cb, fp.get())) >= 0) {
        ++lineNo;
        // A line is text up to its first NUL, so its key and its stored
        // value never disagree on where it ends.
        line.assign(buf, strnlen(buf, static_cast<size_t>(n)));
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!fn(ctx, line, lineNo)) {
            ok = false;
            break;
        }
    }
    if (ok && !feof(fp.get())) {
        KIVO_LOG(LOG_ERR, "feof failed. errno=%d/%m", errno);
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        ok = false;
    }
    std::free(buf);
    return ok;
}

bool Listed(const char* szName, int uid)
{
    if (uid == 0 && strcasecmp(szName, "root") != 0)
        return false;
    if (KIVOUserNameKind(szName) != KIVO_USER_LOCAL || uid == -1)
        return true;
    const unsigned u = static_cast<unsigned>(uid);
    if (u < KIVO_USER_UID_FIRST && u != KIVO_USER_UID_LEGACY)
        return false;
    return !(u == KIVO_USER_UID_GUEST && USERIIsGuestSupport() == 0);
}

}  // namespace kivo::user

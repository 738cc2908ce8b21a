/*
 * Holds what the user cache's callers share: the slot table, key folding, the account lock, and
 * access to the cache under that lock. A LockedCache takes the lock, then a handle, and Finish
 * gives both back in the reverse order. A UserReads keeps one shared LockedCache for its thread,
 * which later shared ones borrow instead of locking and opening again. The rest are small rules on
 * root rights, optional sources, listed users and SMB hashes.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/account_cache.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/user_reads.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/this_pid.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"
#include "kvlib_smb.h"
#include "kvlib_unicode.h"

namespace kivo::user {

// The order counts: cache stamps store each file's stamp at its index here.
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

// Returns the key's size with its NUL, so a three-byte result gives 4, and 0 on failure. A result
// that fills buf or more counts as failure, as the NUL would not fit.
size_t UpperKey(const char* szName, char* buf, int cb)
{
    const int n = szName ? KVLIBCUnicodeUTF8StrUpper(szName, buf, cb) : -1;
    if (n < 0 || n >= cb) {
        KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper failed, str=%s", szName ? szName : "(null)");
        // An error already set by the conversion is kept; a result too long always reports bad
        // parameters.
        if (n >= cb || KVLIBCErrGet() == 0)
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    return static_cast<size_t>(n) + 1;
}

UserLock::UserLock(bool exclusive, bool take)
{
    if (!take)
        return;
    // Readers hold the lock shared and could not finish a pending change.
    kivo::accounts::FinishPendingChange();
    lock_.emplace(KVLIB_LOCK_PW, exclusive);
}

namespace {

// The cache of the thread's outermost UserReads, when it holds one. A child
// made meanwhile does not read through its parent's handle.
thread_local LockedCache* t_reads = nullptr;
thread_local pid_t t_readsPid = 0;

LockedCache* Reads()
{
    // A forked child inherits t_reads but has another pid, so it gets null here and opens its own
    // cache.
    return t_reads && t_readsPid == kivo::ThisPid() ? t_reads : nullptr;
}

}  // namespace

// Only a shared request borrows; an exclusive one always takes its own lock and handle. lock_ is
// built from borrowed_, so borrowed_ must stay declared before it.
LockedCache::LockedCache(bool exclusive)
    : borrowed_(!exclusive && Reads()), lock_(exclusive, !borrowed_), shared_(!exclusive)
{
    if (borrowed_) {
        db_ = Reads()->get();
        return;
    }
    if (!lock_.Held())
        return;
    db_ = shared_ ? ReaderCacheTake(stamp_, keep_) : KIVOUserDBOpen();
    if (!db_)
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
}

int LockedCache::Finish(int r)
{
    // A borrowed handle belongs to the outer UserReads, so it is only forgotten here.
    if (borrowed_) {
        db_ = nullptr;
        return r;
    }
    // The handle is given back or closed while the lock is still held. A failed release turns even
    // a good r into -1.
    if (shared_ && db_)
        ReaderCacheGive(db_, stamp_, keep_);
    else
        KIVOUserDBClose(db_);
    db_ = nullptr;
    return lock_.Release() != 0 ? -1 : r;
}

// Returns the unpacked passwd record, which the caller releases with std::free, or null with the
// error set when the key is not there.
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

// Raises the effective uid to root for the object's lifetime. switched_ is set only when the
// switch worked, so the destructor never undoes one that did not happen.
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

bool ForEachLine(const char* szPath, bool (*fn)(void* ctx, std::string& line, int lineNo), void* ctx,
                 bool* pbMissing)
{
    return kivo::accounts::ForEachLine(
        szPath, [&](std::string& line, int lineNo) { return fn(ctx, line, lineNo); }, pbMissing);
}

// Decides whether a user is shown. Uid 0 passes only under the name root, in any case of letters.
// Non-local names and uid -1 skip the range tests; a local uid below the first one is hidden
// unless it is the legacy uid, and the guest depends on guest support.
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

UserReads::UserReads()
{
    if (Reads())
        return;  // an inner one: the outer one serves
    auto* cache = new LockedCache(false);
    if (!*cache) {
        delete cache;
        return;
    }
    t_reads = cache;
    t_readsPid = kivo::ThisPid();
    held_ = cache;
}

UserReads::~UserReads()
{
    if (!held_)
        return;
    auto* cache = static_cast<LockedCache*>(held_);
    // Cleared before the delete, so that Reads() cannot return a cache being destroyed.
    t_reads = nullptr;
    delete cache;
}

// szOut needs 2 * KVLIB_SMB_HASH_SIZE + 1 bytes. Each byte writes two digits and a NUL that the
// next one overwrites: 0x0A becomes "0A".
int SmbHashHex(int (*hash)(const char *, unsigned char *, int), const char *szPassword, char *szOut)
{
    if (!szPassword || !szOut) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    unsigned char raw[KVLIB_SMB_HASH_SIZE];
    if (hash(szPassword, raw, sizeof raw) != 0)
        return -1;
    for (int i = 0; i < KVLIB_SMB_HASH_SIZE; ++i)
        std::snprintf(szOut + 2 * i, 3, "%02X", raw[i]);
    return 0;
}

}  // namespace kivo::user

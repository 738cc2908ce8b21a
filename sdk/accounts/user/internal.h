// What the user module's files share: the cache slots, name keys, the user
// lock, and the internal operations named as the other account modules call them.
#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "kivo_cxx/account_cache.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_user.h"
#include "kvlib_bdb.h"

namespace kivo::user {

// Slots of KIVOUSERDB, in the order of its fields.
enum Slot { kName = 0, kUid, kSmb, kMisc, kShadow, kAppPriv, kSlots };

struct SlotFile {
    Slot slot;
    const char* suffix;
    bool dup;
};
// The order in which the files are opened, renamed and tested.
extern const SlotFile kOpenOrder[kSlots];

PKVLIBBDB& SlotOf(KIVOUSERDB* pDb, Slot s);

// The upper-cased name and its NUL in buf (cb bytes); its length with the NUL,
// or 0 when it does not fit or cannot be converted (logged with the name).
size_t UpperKey(const char* szName, char* buf, int cb);
using kivo::accounts::GetText;
using kivo::accounts::IdKey;
using kivo::accounts::SetText;
using kivo::accounts::SourceTime;

// The user lock, shared (0x15, 5 s) or exclusive (0x16), released on scope exit
// unless Release() reported it first.
class UserLock {
public:
    // take false: nothing is taken (the thread's UserReads holds it).
    explicit UserLock(bool exclusive = false, bool take = true);
    bool Held() const { return lock_ && lock_->Held(); }
    // 0, or -1 with 0x0500.
    int Release() { return lock_ ? lock_->Release() : 0; }

private:
    std::optional<kivo::LockGuard> lock_;
};

// What a shared reader's cache is known by: the six live cache files and the
// four account files they are built from. Replacing, rewriting or touching any
// of them changes its stamp; a file replaced or removed loses a link.
struct FileStamp {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    nlink_t nlink = 0;
    off_t size = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    timespec mtim{}, ctim{};
};
using CacheStamp = std::array<FileStamp, kSlots + 4>;
FileStamp StampOf(const struct stat& st);
bool Same(const FileStamp& a, const FileStamp& b);

// The five account files a build reads, stamped as it begins to read them:
// a writer may replace any of them meanwhile.
using SourceStamps = std::array<FileStamp, 5>;
SourceStamps StampSources();

// A shared reader's cache: the one the process's last reader gave back while
// its stamp still holds, else a fresh KIVOUserDBOpen (the currency test run).
// keep says whether the handle may be given back for the next reader.
PKIVOUSERDB ReaderCacheTake(CacheStamp& stamp, bool& keep);
void ReaderCacheGive(PKIVOUSERDB pDb, const CacheStamp& stamp, bool keep);

// The user lock and an open cache for one read or write; both go on scope exit.
// A shared one reuses the reader's cache above.
class LockedCache {
public:
    // ERR_LOCK_BUSY or ERR_OPEN_FAILED (0x0900) when either cannot be had.
    explicit LockedCache(bool exclusive = false);
    ~LockedCache() { Finish(0); }
    LockedCache(const LockedCache&) = delete;
    LockedCache& operator=(const LockedCache&) = delete;
    explicit operator bool() const { return db_ != nullptr; }
    PKIVOUSERDB get() const { return db_; }
    // Closes and unlocks: r, or -1 (0x0500) when the lock cannot be released.
    int Finish(int r);

private:
    // A shared one borrows the cache of the thread's UserReads, if any.
    bool borrowed_;
    UserLock lock_;
    PKIVOUSERDB db_ = nullptr;
    bool shared_;
    bool keep_ = false;
    CacheStamp stamp_;
};

// The name record of a key, split; NULL with the error state set (0x1D00 absent).
PKIVOPASSWDREC FetchPasswd(PKIVOUSERDB pDb, const char* szKey, size_t cbKey);

// Switches the effective uid to 0 for a build or the renames, back on scope exit.
class RootEuid {
public:
    RootEuid();
    ~RootEuid();
    RootEuid(const RootEuid&) = delete;
    RootEuid& operator=(const RootEuid&) = delete;

private:
    uid_t old_;
    bool switched_ = false;
};

// The sources a fresh device may lack: read as empty.
bool IsOptionalSource(const char* szPath);

// Each line of a text file, without its line end; false when it cannot be
// opened (errno kept) or reading failed before the end.
bool ForEachLine(const char* szPath, bool (*fn)(void* ctx, std::string& line, int lineNo), void* ctx,
                 bool* pbMissing = nullptr);

// The walk shared by the listings: every name record in key order.
struct NameRecord {
    std::string name;   // the stored name, before the first ':'
    std::string value;  // the whole line
};
// Walks the name file in key order through the records of kinds in the mask
// that the listing filter keeps; fn gets each with its uid and gid (-1 when
// absent). The count, or -1 (0x9900 cursor, 0x4000 a bad uid, or fn's code).
int WalkNames(PKIVOUSERDB pDb, int kindMask, bool (*fn)(void* ctx, const NameRecord& rec, int uid, int gid),
              void* ctx);
// Listing filter: uid 0 unless "root", system uids but 1022, the guest while hidden.
bool Listed(const char* szName, int uid);
// Splits a record line at ':' into exactly nFields fields, the first a name,
// and hands them to fill. fill's answer, or -1 (0x4000 another count, 0x1A00
// an empty name, or no memory).
int UnpackFields(const char* szValue, int nFields, int (*fill)(void* ctx, PKVLIBSZLIST pFields), void* ctx);

// The password hashed by hash into szOut as 32 upper-case hexadecimal digits.
int SmbHashHex(int (*hash)(const char *, unsigned char *, int), const char *szPassword, char *szOut);

}  // namespace kivo::user

// Internal operations.
int USERIDBOpenAll(PKIVOUSERDB* ppDb, const char* szBase);
int USERIDBOpenOne(PKIVOUSERDB pDb, int slot, const char* szBase, const char* szSuffix, int bDuplicates);
// Stamps each cache file with its source's time; with pRead (a build), a
// source that is no longer the file the build began to read gets no time, so
// that the cache is built again rather than passed off as current.
int UserDbConfSyncTimeSet(PKIVOUSERDB pDb, const kivo::user::SourceStamps* pRead = nullptr);
int UserDBPasswdBuild(PKVLIBBDB pName, PKVLIBBDB pUid);
int UserDBNextUidBuild(PKVLIBBDB pUid, const char* szMiscPath);
int UserDBDomainBuild(PKVLIBBDB pName);
int UserDBLDAPBuild(PKVLIBBDB pName);
int UserDBGetLineBuild(PKVLIBBDB pDb, const char* szPath, const char* szSep);
int UserDBAppPrivBuild(PKVLIBBDB pAppPriv);
int USERIPrivilegeDumpAll(PKVLIBBDB pAppPriv, FILE* fp);
int USERILocalGet(const char* szName, PKIVOUSER* ppUser);
int USERILocalGetByUID(unsigned int uid, PKIVOUSER* ppUser);
int USERIPrivilegeSet(PKIVOUSERDB pDb, const char* szName, PKVLIBSZLIST pList);
int USERIPrivilegeRemove(PKIVOUSERDB pDb, const char* szName);
int USERIValidUserListGet(const std::vector<const char*>& names, struct _tag_KIVOGROUPDB* pGroupDb, PKIVOUSERDB pUserDb,
                          char** ppOut, size_t* pcb);
namespace kivo::user {
struct ValidUserFacts;
}
// The filter with the system's facts asked before (USERIValidUserListGet asks them).
int USERIValidUserListFilter(const std::vector<const char*>& names, struct _tag_KIVOGROUPDB* pGroupDb,
                             PKIVOUSERDB pUserDb, const kivo::user::ValidUserFacts& facts, char** ppOut, size_t* pcb);
int USERINssGet(const char* szName, PKIVOUSER* ppUser);
int USERINssGetByUID(unsigned int uid, PKIVOUSER* ppUser);
int USERINssPasswdGet(const char* szName, int* pUid, int* pGid, char* szGecos, int cbGecos, char* szHome,
                      int cbHome, char* szShell, int cbShell);
int USERINssPasswdGetByUID(unsigned int uid, int* pGid, char* szName, int cbName, char* szGecos, int cbGecos,
                           char* szHome, int cbHome, char* szShell, int cbShell);
int USERINssShadowGet(const char* szName, char* szHash, int cbHash, int* pLastChg, int* pMin, int* pMax,
                      int* pWarn, int* pInact, int* pExpire);

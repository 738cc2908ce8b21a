// What the group module's files share: the cache files, name keys, the
// account locks, and the internal operations named as other modules call them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kivo_cxx/account_cache.h"
#include "kivo_cxx/account_change.h"
#include "kivo_group.h"
#include "kvlib_bdb.h"
#include "kvlib_lock.h"

namespace kivo::group {

struct CacheFile {
    PKVLIBBDB KIVOGROUPDB::*slot;
    const char* suffix;
    bool dup;
};
// The three files in the order they are opened, renamed and checked.
extern const CacheFile kFiles[3];

// The upper-cased name and its NUL in buf (cb bytes); its length without the
// NUL, or -1 (logged with the name) when it cannot be converted or does not fit.
int UpperName(const char* szName, char* buf, int cb);
using kivo::accounts::GetText;
using kivo::accounts::IdKey;
using kivo::accounts::SetText;

// The gid field of a stored "name:x:gid:members" text; false when the text
// has no second ':' (*pbBad false) or the number is malformed (*pbBad true).
bool StoredGid(const std::string& value, long long* pGid, bool* pbBad);

// Listed by a walk of local groups: "users", "administrators" in any case,
// gid 102, the created groups, and groups of other kinds.
bool ListedLocal(const char* szName, long long gid);

constexpr unsigned kReadLocks = KVLIB_LOCK_PW | KVLIB_LOCK_GR;

// Modification time of a source; a missing "/etc/group_desc" reads 0.
bool SourceTime(const char* szPath, time_t* pTime);

}  // namespace kivo::group

int GroupDbConfSyncTimeSet(PKIVOGROUPDB pDb, FILE* fpGroup, FILE* fpDesc);
int GroupDBDomainBuild(PKVLIBBDB pName);
int GroupDBLDAPBuild(PKVLIBBDB pName);
// Opens the three files of a set; 0 all opened, 1 a live file missing or a
// temporary one created, -1. Any handle in *ppDb is closed first.
int GROUPIDBOpenAll(PKIVOGROUPDB* ppDb, const char* szBase);
// Opens a set and, when it had to be created, builds and reopens it: 0, 1, -1.
int KIVOGroupDBOpenFile(PKIVOGROUPDB* ppDb, const char* szBase);

namespace kivo::group {

// getgrnam_r (szName) or getgrgid_r (by gid) with a buffer growing from 64 KiB;
// 1 found (the entry points into buf), 0 not found (0x1800), -1 (0x2A00 a
// lookup error, 0x0200 the buffer would pass 256 MiB).
int NssGroup(const char* szName, unsigned gid, struct group* pGr, std::string& buf);
// NssGroup, then the entry's name, gid, password and members into what the
// caller gave (each may be NULL, a buffer of 0 bytes is passed over): 1
// found, -1 not found or failed.
int NssGroupInfo(const char* szName, unsigned gid, char* szGotName, int cbName, int* pGid, char* szPasswd,
                 int cbPasswd, PKVLIBSZLIST* ppMembers);
// NssGroupInfo by the gid alone.
int NssGroupInfoByGid(unsigned gid, char* szName, int cbName, char* szPasswd, int cbPasswd, PKVLIBSZLIST* ppMembers);
// NssGroupInfo by the name alone.
int NssGroupInfoByName(const char* szName, int* pGid, char* szPasswd, int cbPasswd, PKVLIBSZLIST* ppMembers);

// The gids of a user's groups (getgrouplist with the primary gid); false with
// the error state set (0x0D00, 0x1D00, 0x2A00).
bool UserGids(const char* szUser, std::vector<gid_t>& gids);

// The group's name for each gid that resolves, upper-cased when asked; pairs
// of gid and name.
std::vector<std::pair<gid_t, std::string>> UserGroupNames(const std::vector<gid_t>& gids, bool bUpper);

}  // namespace kivo::group

namespace kivo::group {

// The answer "/tmp/current.admins" holds for the user from the last hour: 1
// or 0, -1 for a miss.
int AdminCacheGet(const char* szUser);
void AdminCacheSet(const char* szUser, int answer);

}  // namespace kivo::group

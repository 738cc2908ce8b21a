// The files of the account caches under /tmp (users, groups): fixed names
// that other programs open, so a live file is trusted only when it is root's
// own and nobody else can write it, and a new set is built in a private
// folder and renamed into place file by file.
// C++ only; not part of the C interface.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/named_lock.h"
#include "kvlib_bdb.h"

namespace kivo::accounts {

// Opens a live cache file read-write, never creating it. A file that is not
// root's regular file, or that group or others can write, is logged, removed
// and answered NULL, as is a missing one.
PKVLIBBDB OpenLiveCacheFile(const char* szPath, bool bDuplicates);

// Opens a file of a set being built, creating it (marked not deprecated)
// when missing; *pbCreated tells which. NULL logged
// "KVLIBCBdbOpen [%s] failed. kivoerr=0x%04X".
PKVLIBBDB OpenNewCacheFile(const char* szPath, bool bDuplicates, bool* pbCreated);

// A folder of its own (0700, "<tmpBase>.<pid>.XXXXXX") for one rebuild; the
// set's base is Base(). The folder and the files named by the suffixes go
// when it ends; the folders that builders killed before their end left are
// removed first.
//
// The rebuild holds the lock of its account files (sourceLock) shared from
// the start to the end: a writer changes the live set in place under it, and
// a set read before its change or renamed over the files it writes would
// lose the change. A caller that holds the lock already only counts it again.
class BuildFolder {
public:
    BuildFolder(unsigned sourceLock, const char* szTmpBase, const char* const* ppSuffixes, int nSuffixes);
    ~BuildFolder();
    BuildFolder(const BuildFolder&) = delete;
    BuildFolder& operator=(const BuildFolder&) = delete;
    // False when the lock could not be had (0x0400) or the folder could not
    // be made (logged, 0x0900).
    bool Ok() const { return lock_.Held() && !dir_.empty(); }
    const std::string& Base() const { return base_; }
    // Renames each built file over the live one, in suffix order; the first
    // failure stops (logged "rename(%s, %s) = (%d)/%m", 0x0300 or 0x2800) and
    // the files moved before stay live. 0 or -1.
    int RenameOver(const char* szLiveBase);

private:
    kivo::LockGuard lock_;  // before the folder: released after it is gone
    std::string dir_, base_;
    const char* const* suffixes_;
    int n_;
};

// Each line of an account file (in an open change its staged copy, see
// account_change.h), without its line end and cut at a NUL, so that its key
// and its stored value never disagree on where it ends. False
// when the file cannot be opened (0x0900; *pbMissing for ENOENT), fn answered
// false, or reading stopped before the end (logged "feof failed.
// errno=%d/%m", 0x0A00).
bool ForEachLine(const char* szPath, const std::function<bool(std::string& line, int lineNo)>& fn,
                 bool* pbMissing = nullptr);

// A text value (stored with its NUL) of a cache file, cut at its first NUL;
// false with the wrapper's code.
bool GetText(PKVLIBBDB pDb, const void* pKey, size_t cbKey, std::string& out);
bool SetText(PKVLIBBDB pDb, const void* pKey, size_t cbKey, const std::string& value);

// "%016u" of an id with its NUL: the 17-byte key of the uid and gid files.
std::string IdKey(unsigned id);

// The id of the last key of an id file; false with 0x8000 (cursor), 0xB200
// (no key) or 0x4000 (not a number).
bool LastId(PKVLIBBDB pIds, long long* pId);

// The first id of first..max without a record in the id file, counted on
// from the current-id record szCurrentKey (12 bytes, no NUL) + 1, or from the
// last id key + 1 when that record is absent; a start outside the range
// begins at first, and the search wraps. False with the error state set:
// 0xB200 unreadable current id, 0x4000 a key that is no number, noFreeErr
// when every id is taken.
bool FreeId(PKVLIBBDB pIds, const char* szCurrentKey, long long first, long long max, int noFreeErr, long long* pId);

// Replaces the current-id record by id: false with 0xB400 (delete) or 0xB300.
bool StoreCurrentId(PKVLIBBDB pIds, const char* szCurrentKey, int id);

// The number of the first complete index line "#$<mark>$<digits>$" of a file
// (found at the first '#' of a line); -1 when there is none. False only when
// the file exists and cannot be read.
bool IndexLine(const char* szPath, const char* szMark, long long* pValue);

// Modification time of a source file (in an open change its staged copy); a
// missing optional one reads 0. False
// (0x0300, 0x0200, 0x0600 or 0x2700) when it cannot be stat'ed otherwise.
bool SourceTime(const char* szPath, bool bOptional, time_t* pTime);

// The id of an account file line "name:x:id:...": 1 with the offsets of the
// first and third ':', 0 for a line with fewer than three ':' (skipped), -1
// (0x4000) for an id that is no number, including an empty one.
int IdLine(const std::string& line, size_t* pName, size_t* pIdEnd, long long* pId);

// What local user and group names may hold: no blank or '-' first, no blank
// last, letters, digits, '.', '-', '_', blanks and any byte from 0x80.
bool NameCharsValid(const char* szName);

// The name before the first ':' of the record stored under the key, for the
// existence tests of the user and group caches: 1, or 0 (notFound set when
// the key is absent, 0x4000 when the value ends before a ':').
int StoredName(PKVLIBBDB pNames, const char* szKey, int cchKey, char* szName, int cbName, int notFound);

// After a failed dump the cache holds what the account files lack: a sync
// time no file can have makes the next open rebuild from the files. The
// error state is kept.
void ForgetSyncTimes(const std::vector<PKVLIBBDB>& files);

// A modification time for new copies of the targets that none of them has
// now, so that a cache stamped with it is never current for the old files.
time_t FreshTime(const char* const* ppTargets, int nTargets);
// Gives the new copy of szTarget open at fd such a time: false (logged,
// 0x0B00) when it cannot.
bool StampFresh(int fd, const char* szTarget);

// Writes the cache files out (NULL entries passed over) between the dump's
// sync of its new files and their renames over the targets. The new files
// get one modification time that none of the targets has, and the cache is
// written with it as its sync time: a writer killed after the renames leaves
// a cache current for the new files, one killed before them a cache the next
// open rebuilds from the old files, never one that looks current with files
// it does not hold. False with the error state set.
bool WriteOutCache(const std::vector<PKVLIBBDB>& files, const FileRewrite* pNew, const char* const* ppTargets,
                   int nTargets);

// The currency test of a cache: 1 rebuild (a live file missing or smaller than
// two pages), 2 reopen (another process replaced the set), 0 current, -1.
struct CacheFileRef {
    std::string path;  // the live file
    PKVLIBBDB pDb;     // the caller's handle of it
};
struct SourceRef {
    const char* szPath;
    bool bOptional;
    PKVLIBBDB pDb;  // the cache file holding its sync time
};
int CacheVerdict(const std::vector<CacheFileRef>& files, const std::vector<SourceRef>& sources);

// A cache's check-and-rebuild: the verdict above, then a cache to rebuild is
// rebuilt and its replaced files marked on the caller's handles (holders
// elsewhere find the mark), and a rebuilt or replaced cache is reopened. 0
// current, 1 reopened, -1 failed; the names are those of the log lines.
struct CacheRenewal {
    const char* szRebuild;
    int (*rebuild)();
    const char* szReopen;
    std::function<int()> reopen;  // negative: failed
};
int CacheCheckAndRebuild(const std::vector<CacheFileRef>& files, const std::vector<SourceRef>& sources,
                         const CacheRenewal& renewal);

// The name files' lists of domain and directory accounts: each line's name
// before its last ':' under its upper-cased key (cbKey bytes), value the name
// and szSuffix. Names that read as local, and in the domain list any other
// kind, are passed over: they would replace a local account's line, which the
// dump writes back. The list file's time goes to the name file.
struct ListForm {
    const char* szPath;
    bool bDomain;
    const char* szSuffix;     // ":x:-1:-1:::" or ":x:-1:"
    int cbKey;
    const char* szNothing;    // logged when no line was stored
    const char* szNoFile;     // logged after "fopen(%s) failed. "
};
int ListBuild(PKVLIBBDB pName, const ListForm& form);

// The controller's spelling of a domain account: the name of the list file
// szList that is szName but for case (names under the domain's, as the name
// files keep them). false when the list has none.
bool DomainSpelling(const char* szList, const char* szName, std::string& spelled);

// The refresh of a cache's domain accounts after the domain list changed.
struct DomainRebuildForm {
    const char* szList;
    int bGroups;              // KIVOWinGetDomainUG's argument
    const char* szWhat;       // "domain user" or "domain group"
    const char* szDb;         // "user db" or "group db"
    int successPriority;
    // 1 when the list changed since the cache's build, 0 not, -1 (0x0900 no cache).
    int (*changed)();
    int (*rebuild)();
};
int DomainRebuild(int bForce, const DomainRebuildForm& form);

}  // namespace kivo::accounts

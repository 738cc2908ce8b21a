/*
 * Keeps database caches of account files in step with their text sources. CacheCheckAndRebuild
 * asks CacheVerdict whether the files are whole, not superseded and as new as their sources, then
 * runs the caller's rebuild and reopen steps. A rebuild can fill its set in a BuildFolder under
 * the source lock, stamp it with WriteOutCache and move it over the live files with RenameOver.
 * The line readers and id helpers feed such builds, and DomainRebuild adds fetching the domain's
 * list first. Most failures leave their reason in the KVLIB error, so cleanup must not overwrite
 * it.
 */
#include "kivo_cxx/account_cache.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/account_change.h"
#include "kivo_cxx/line_reader.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/own_tmp_path.h"
#include "kivo_cxx/raii.h"
#include "kivo_domain.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

#include "internal.h"

namespace kivo::accounts {

// Null stands both for a missing file and for one that is not a regular file owned by root; the
// latter is handed to PutAside first, so that it is not opened as a cache.
PKVLIBBDB OpenLiveCacheFile(const char* szPath, bool bDuplicates)
{
    struct stat st;
    if (LookAtTmpName(AT_FDCWD, szPath, &st) != 0)
        return nullptr;
    if (!OwnTmpObject(st, S_IFREG) || st.st_uid != 0) {
        KIVO_LOG(LOG_ERR, "%s is not a private cache file, rebuild it.", szPath);
        PutAside(AT_FDCWD, szPath);
        return nullptr;
    }
    return KVLIBCBdbOpen(szPath, O_RDWR, bDuplicates ? 1 : 0);
}

PKVLIBBDB OpenNewCacheFile(const char* szPath, bool bDuplicates, bool* pbCreated)
{
    *pbCreated = false;
    // Tried without O_CREAT first, so that *pbCreated can tell a file that was there from one made
    // here.
    if (PKVLIBBDB p = KVLIBCBdbOpen(szPath, O_RDWR, bDuplicates ? 1 : 0))
        return p;
    PKVLIBBDB p = KVLIBCBdbOpen(szPath, O_RDWR | O_CREAT, bDuplicates ? 1 : 0);
    if (!p) {
        // A failed open that left no error gets one, so the caller never sees a failure with code
        // 0.
        if (KVLIBCErrGet() == 0)
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        KIVO_LOG(LOG_ERR, "KVLIBCBdbOpen [%s] failed. kivoerr=0x%04X", szPath, KVLIBCErrGet());
        return nullptr;
    }
    // A new file starts with its deprecated mark at 0; CacheVerdict takes a mark of 1 as a sign
    // that the file has been replaced.
    if (KVLIBCBdbDeprecatedSet(p, 0) != 0) {
        KVLIBCBdbClose(p);
        return nullptr;
    }
    *pbCreated = true;
    return p;
}

namespace {

// "<name>.<pid>.XXXXXX" as a build folder is named; its pid, else 0.
pid_t BuilderOf(std::string_view entry, std::string_view name)
{
    // The 9 is the shortest tail: a dot, one pid digit, a dot and six random characters, as in
    // "a.7.AbCdEf".
    if (entry.size() < name.size() + 9 || entry.substr(0, name.size()) != name || entry[name.size()] != '.')
        return 0;
    return TaggedPidOf(entry.substr(name.size() + 1));
}

// A builder killed before it could clear its folder leaves it behind; the
// next build of the same cache removes the folders of builders that are gone.
void RemoveStaleBuildFolders(const char* szTmpBase)
{
    const std::string base(szTmpBase);
    const size_t slash = base.rfind('/');
    // "/run/x" splits into "/run" and "x", "/x" into "/" and "x", and a bare "x" is looked for in
    // the current folder.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : base.substr(0, slash);
    const std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
    UniqueFd dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd)
        return;
    DIR* d = fdopendir(dirFd.get());
    if (!d)
        return;
    // The stream owns the descriptor from here on and closedir closes it; without the release it
    // would be closed twice.
    const int fd = dirFd.release();
    // Names are collected first and removed afterwards, so the folder does not change while
    // readdir walks it.
    std::vector<std::string> stale;
    while (const struct dirent* e = readdir(d)) {
        const pid_t pid = BuilderOf(e->d_name, name);
        struct stat st;
        // Signal 0 only asks whether the process exists, and ESRCH alone proves that it is gone;
        // EPERM means it runs under another user. Links, plain files and folders of other owners
        // are left as well.
        if (pid <= 0 || pid == getpid() || (kill(pid, 0) == 0 || errno != ESRCH) ||
            fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        stale.push_back(e->d_name);
    }
    for (const std::string& s : stale) {
        // Only the set's own files are in it, never a folder.
        UniqueFd inner(openat(fd, s.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (DIR* sub = inner ? fdopendir(inner.get()) : nullptr) {
            const int subFd = inner.release();
            std::vector<std::string> files;
            while (const struct dirent* f = readdir(sub))
                if (std::strcmp(f->d_name, ".") != 0 && std::strcmp(f->d_name, "..") != 0)
                    files.push_back(f->d_name);
            for (const std::string& f : files)
                unlinkat(subFd, f.c_str(), 0);
            closedir(sub);
        }
        // Removes an empty folder only, so one whose files could not all be unlinked stays for a
        // later build.
        unlinkat(fd, s.c_str(), AT_REMOVEDIR);
    }
    closedir(d);
}

}  // namespace

// Takes the source lock before anything else. If the lock is not held or the folder cannot be
// made, dir_ and base_ stay empty and the destructor has nothing to remove.
BuildFolder::BuildFolder(unsigned sourceLock, const char* szTmpBase, const char* const* ppSuffixes, int nSuffixes)
    : lock_(sourceLock, false), suffixes_(ppSuffixes), n_(nSuffixes)
{
    if (!lock_.Held())
        return;
    try {
        RemoveStaleBuildFolders(szTmpBase);
    } catch (...) {
        // without memory the old folders only wait for the next build
    }
    // A name no one could take before us, so no other user can plant a link
    // where the set is built.
    char szDir[256];
    // The pid in the name is what BuilderOf reads later to find out whether the builder still
    // runs.
    std::snprintf(szDir, sizeof szDir, "%s.%d.XXXXXX", szTmpBase, static_cast<int>(getpid()));
    if (!mkdtemp(szDir)) {
        KIVO_LOG(LOG_ERR, "mkdtemp(%s) failed. errno=%d/%m", szDir, errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return;
    }
    dir_ = szDir;
    // Each file of the set is this base plus a suffix: with ".db" it is "<folder>/set.db".
    base_ = dir_ + "/set";
}

// Once RenameOver has moved the set away the unlinks find nothing and only the empty folder goes;
// after a failed build they clear what was written.
BuildFolder::~BuildFolder()
{
    if (dir_.empty())
        return;
    for (int i = 0; i < n_; ++i)
        unlink((base_ + suffixes_[i]).c_str());
    rmdir(dir_.c_str());
}

// Moves the files in the order of the suffixes and stops at the first failure; those already moved
// stay in place.
int BuildFolder::RenameOver(const char* szLiveBase)
{
    for (int i = 0; i < n_; ++i) {
        const std::string from = base_ + suffixes_[i];
        const std::string to = std::string(szLiveBase) + suffixes_[i];
        if (!RenameOverTmpPath(from.c_str(), to.c_str())) {
            // Kept before logging, which may change errno, since the choice of error below depends
            // on it.
            const int e = errno;
            KIVO_LOG(LOG_ERR, "rename(%s, %s) = (%d)/%m", from.c_str(), to.c_str(), e);
            KVLIBC_ERR_SET(e == EACCES || e == EPERM ? ERR_PERMISSION_DENIED : ERR_RENAME_FAILED);
            return -1;
        }
    }
    return 0;
}

// Calls fn for each line, counted from 1, until fn returns false. That stop also returns false,
// just as a failed open or read does, so a caller that stops early must note its success itself.
bool ForEachLine(const char* szPath, const std::function<bool(std::string& line, int lineNo)>& fn,
                 bool* pbMissing)
{
    if (pbMissing)
        *pbMissing = false;
    // In an open change, its staged copy is what the file now holds.
    UniqueFile fp(std::fopen(ReadPath(szPath).c_str(), "re"));
    if (!fp) {
        if (pbMissing)
            *pbMissing = errno == ENOENT;
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return false;
    }
    LineReader lines(fp.get());
    std::string_view raw;
    int lineNo = 0;
    std::string line;
    while (lines.Next(raw)) {
        ++lineNo;
        // The line ends at its first NUL, if it has one, and loses its newline: "ab\0cd\n" reaches
        // fn as "ab".
        line.assign(raw.data(), strnlen(raw.data(), raw.size()));
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!fn(line, lineNo))
            return false;
    }
    if (lines.Failed()) {
        KIVO_LOG(LOG_ERR, "feof failed. errno=%d/%m", errno);
        lines.RecordFailure(ERR_READ_FAILED);
        return false;
    }
    return true;
}

// False covers a missing key and a failed read alike; the KVLIB error tells them apart.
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

// Stores the ending NUL too, so "bob" takes 4 bytes; GetText drops it again.
bool SetText(PKVLIBBDB pDb, const void* pKey, size_t cbKey, const std::string& value)
{
    return KVLIBCBdbSet(pDb, pKey, cbKey, value.c_str(), value.size() + 1) == 0;
}

// Sixteen digits and the NUL make 17 bytes: 1026 becomes "0000000000001026". With equal widths
// text order is number order, which LastId needs to find the highest id at the end.
std::string IdKey(unsigned id)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016u", id);
    return std::string(buf, 17);
}

bool LastId(PKVLIBBDB pIds, long long* pId)
{
    if (KVLIBCBdbCursorSetType(pIds, KVLIBBDB_CURSOR_LAST) != 0) {
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return false;
    }
    void *pKey = nullptr, *pData = nullptr;
    size_t cbKey = 0, cbData = 0;
    const int r = KVLIBCBdbCursorGet(pIds, 1, &pKey, &cbKey, &pData, &cbData);
    // Copied before the buffers are freed, and cut at the NUL that IdKey puts in the key.
    const std::string key =
        r == 0 ? std::string(static_cast<char*>(pKey), strnlen(static_cast<char*>(pKey), cbKey)) : std::string();
    KVLIBCBdbFree(pKey);
    KVLIBCBdbFree(pData);
    // Set back before the result is looked at, so the handle returns to walking forward after a
    // failure too.
    KVLIBCBdbCursorSetType(pIds, KVLIBBDB_CURSOR_NEXT);
    if (r != 0) {
        KVLIBC_ERR_SET(ERR_DB_GET);
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(key.c_str(), &end, 10);
    // The whole key must be a number: an empty one or one with other text is refused rather than
    // taken for an id.
    if (errno != 0 || end == key.c_str() || *end != '\0') {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return false;
    }
    *pId = static_cast<long long>(v);
    return true;
}

// Searches once round the range, starting after the last id given out. With first 1000, max 1003
// and current 1002 it tries 1003, 1000, 1001 and 1002, then fails with noFreeErr. The id is only
// found here; StoreCurrentId records it.
bool FreeId(PKVLIBBDB pIds, const char* szCurrentKey, long long first, long long max, int noFreeErr, long long* pId)
{
    const size_t cbCurrent = std::strlen(szCurrentKey);
    long long current = 0;
    void* p = nullptr;
    size_t cb = 0;
    if (KVLIBCBdbGet(pIds, szCurrentKey, cbCurrent, &p, &cb) == 0) {
        int32_t v = 0;
        const bool ok = cb == sizeof v;
        if (ok)
            std::memcpy(&v, p, sizeof v);
        KVLIBCBdbFree(p);
        if (!ok) {
            KVLIBC_ERR_SET(ERR_DB_GET);
            return false;
        }
        current = v;
    } else {
        KVLIBCBdbFree(p);
        // Only a record that does not exist lets the highest stored id stand in for it; any other
        // error ends the search.
        if (KVLIBCErrGet() != ERR_NOT_FOUND) {
            KVLIBC_ERR_SET(ERR_DB_GET);
            return false;
        }
        if (!LastId(pIds, &current))
            return false;
    }
    long long start = current + 1;
    // A current id below the range or at its end starts the search at first.
    if (start <= first || start > max)
        start = first;
    long long id = start;
    do {
        const std::string key = IdKey(static_cast<unsigned>(id));
        p = nullptr;
        cb = 0;
        const int r = KVLIBCBdbGet(pIds, key.data(), key.size(), &p, &cb);
        KVLIBCBdbFree(p);
        if (r != 0) {
            // An id is free only when the lookup says "not found"; a read error must not pass for
            // a free id.
            if (KVLIBCErrGet() != ERR_NOT_FOUND)
                return false;
            *pId = id;
            return true;
        }
        id = id == max ? first : id + 1;
    } while (id != start);
    KVLIBC_ERR_SET(noFreeErr);
    return false;
}

bool StoreCurrentId(PKVLIBBDB pIds, const char* szCurrentKey, int id)
{
    const size_t cbCurrent = std::strlen(szCurrentKey);
    // Nothing to delete is no failure, as the first id stored finds no earlier record.
    if (KVLIBCBdbDelete(pIds, szCurrentKey, cbCurrent) != 0 && KVLIBCErrGet() != ERR_NOT_FOUND) {
        KVLIBC_ERR_SET(ERR_DB_DELETE);
        return false;
    }
    // Written as four raw bytes, the exact size FreeId checks for.
    const int32_t v = id;
    if (KVLIBCBdbSet(pIds, szCurrentKey, cbCurrent, &v, sizeof v) != 0) {
        KVLIBC_ERR_SET(ERR_DB_PUT);
        return false;
    }
    return true;
}

// Looks for a line such as "#$mark$42$" and gives 42. A file without one, or no file at all, is a
// success with *pValue at -1; false means it could not be read.
bool IndexLine(const char* szPath, const char* szMark, long long* pValue)
{
    const std::string prefix = std::string("#$") + szMark + "$";
    *pValue = -1;
    bool bMissing = false;
    const bool ok = ForEachLine(
        szPath,
        [&](std::string& line, int) {
            // The mark must stand at the line's first '#', though other text may come before it.
            const size_t hash = line.find('#');
            if (hash == std::string::npos || line.compare(hash, prefix.size(), prefix) != 0)
                return true;
            const char* p = line.c_str() + hash + prefix.size();
            long long v = 0;
            const char* q = p;
            // The bound keeps v from overflowing: 123456789 is read whole, but 1234567890 stops
            // before its last digit, finds no '$' there and is passed over.
            for (; std::isdigit(static_cast<unsigned char>(*q)) && v < 100000000; ++q)
                v = v * 10 + (*q - '0');
            if (q == p || *q != '$')
                return true;
            *pValue = v;
            return false;  // the first complete index line wins
        },
        &bMissing);
    // Stopping at the index line makes ForEachLine return false, so a value found counts as
    // success here.
    return ok || *pValue >= 0 || bMissing;
}

// The time a cache is compared with, taken from the staged copy while a change is open. A missing
// optional source has time 0; a missing required one is ERR_NO_RECORD.
bool SourceTime(const char* szPath, bool bOptional, time_t* pTime)
{
    struct stat st;
    if (stat(ReadPath(szPath).c_str(), &st) == 0) {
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

// Finds the id in the third field of a colon-separated line: "alice:x:1026:100" gives *pName 5,
// *pIdEnd 12 and id 1026. Returns 0 for a line with fewer than three colons and -1 for a bad id;
// the outputs are set only with 1.
int IdLine(const std::string& line, size_t* pName, size_t* pIdEnd, long long* pId)
{
    const size_t c1 = line.find(':');
    const size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
    const size_t c3 = c2 == std::string::npos ? c2 : line.find(':', c2 + 1);
    if (c3 == std::string::npos)
        return 0;
    const std::string text = line.substr(c2 + 1, c3 - c2 - 1);
    errno = 0;
    char* end = nullptr;
    const long long id = std::strtoll(text.c_str(), &end, 10);
    // strtoll gives 0 for text without a number, so 0 is accepted only when the field starts with
    // the digit; the upper limit is the largest 32-bit id.
    if (errno != 0 || (id == 0 && text.compare(0, 1, "0") != 0) || id < 0 || id > 0xFFFFFFFFLL) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    *pName = c1;
    *pIdEnd = c3;
    *pId = id;
    return 1;
}

// Bytes from 0x80 up pass unchecked, which lets UTF-8 names through. A space is allowed inside a
// name but not at either end, and a '-' not at the start.
bool NameCharsValid(const char* szName)
{
    const size_t len = std::strlen(szName);
    if (len == 0 || szName[0] == ' ' || szName[0] == '-' || szName[len - 1] == ' ')
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(szName); *p; ++p) {
        const unsigned char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_' || c == ' ' || c >= 0x80;
        if (!ok)
            return false;
    }
    return true;
}

int StoredName(PKVLIBBDB pNames, const char* szKey, int cchKey, char* szName, int cbName, int notFound)
{
    std::string value;
    // The extra byte is the key's NUL, which ListBuild stores as part of the key.
    if (!GetText(pNames, szKey, static_cast<size_t>(cchKey) + 1, value)) {
        KVLIBC_ERR_SET(notFound);
        return 0;
    }
    // Without a buffer the call only tells whether the record exists.
    if (!szName)
        return 1;
    const size_t colon = value.find(':');
    if (colon == std::string::npos) {
        szName[0] = '\0';
        if (value.size() < static_cast<size_t>(cbName))
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return 0;
    }
    // Equal is already too long, as the NUL needs a byte of its own.
    if (colon >= static_cast<size_t>(cbName))
        return 0;
    std::memcpy(szName, value.data(), colon);
    szName[colon] = '\0';
    return 1;
}

time_t FreshTime(const char* const* ppTargets, int nTargets)
{
    // The currency test compares whole seconds: a write within the second of
    // the last one steps back rather than ahead, so times never run away
    // from the clock.
    std::vector<time_t> old;
    for (int i = 0; i < nTargets; ++i) {
        struct stat st;
        if (stat(ppTargets[i], &st) == 0)
            old.push_back(st.st_mtime);
    }
    time_t t = time(nullptr);
    // With the clock at 100 and targets stamped 100 and 99, the result is 98; a target that does
    // not exist rules out no time.
    while (std::find(old.begin(), old.end(), t) != old.end())
        --t;
    return t;
}

bool StampFresh(int fd, const char* szTarget)
{
    // Sets the modification time only and leaves the access time as it is.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {FreshTime(&szTarget, 1), 0}};
    if (futimens(fd, times) != 0) {
        KIVO_LOG(LOG_ERR, "futimens(%s) failed. errno=%d/%m", szTarget, errno);
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return false;
    }
    return true;
}

// Gives the new source files and the databases built from them one common time, so that the next
// check finds them in step. pNew and ppTargets must run in the same order, nTargets of each; null
// databases are skipped.
bool WriteOutCache(const std::vector<PKVLIBBDB>& files, const FileRewrite* pNew, const char* const* ppTargets,
                   int nTargets)
{
    const time_t t = FreshTime(ppTargets, nTargets);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
    for (int i = 0; i < nTargets; ++i) {
        if (utimensat(AT_FDCWD, pNew[i].TempPath().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
            KIVO_LOG(LOG_ERR, "utimensat(%s) failed. errno=%d/%m", pNew[i].TempPath().c_str(), errno);
            KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            return false;
        }
    }
    for (PKVLIBBDB f : files)
        if (f && (KVLIBCBdbConfSyncTimeSet(f, t) != 0 || KVLIBCBdbSync(f) != 0))
            return false;
    return true;
}

void ForgetSyncTimes(const std::vector<PKVLIBBDB>& files)
{
    // The error with its place is read before the calls below and put back after them, so the
    // caller still reports the failure that brought it here.
    const int saved = KVLIBCErrGet();
    const char* file = KVLIBCErrGetFile();
    const int line = KVLIBCErrGetLine();
    for (PKVLIBBDB p : files)
        if (p)
            KVLIBCBdbConfSyncTimeSet(p, static_cast<time_t>(-1));
    KVLIBCErrSet(saved, file, line);
}

// Returns 0 for a current cache, 1 for one to rebuild, 2 for one already replaced that only needs
// reopening, and -1 for an error. The files are looked at on disk first, then the open handles,
// and the sources last.
int CacheVerdict(const std::vector<CacheFileRef>& files, const std::vector<SourceRef>& sources)
{
    for (const CacheFileRef& f : files) {
        struct stat st;
        if (stat(f.path.c_str(), &st) != 0) {
            KIVO_LOG(LOG_ERR, "stat(%s) failed, so rebuild db. (errno=%s)", f.path.c_str(), strerror(errno));
            return 1;
        }
        // Smaller than an empty tree's two pages: not a finished build.
        if (st.st_size <= 8191) {
            KIVO_LOG(LOG_ERR, "st_size(%s)=%lld, so rebuild db.", f.path.c_str(), static_cast<long long>(st.st_size));
            return 1;
        }
    }
    for (const CacheFileRef& f : files) {
        const int d = KVLIBCBdbDeprecatedGet(f.pDb);
        if (d < 0)
            return -1;
        // Tested before the sources: after another holder's rebuild these handles are old, but the
        // files on disk need no second build.
        if (d == 1)
            return 2;
    }
    for (const SourceRef& s : sources) {
        time_t t = 0;
        if (!SourceTime(s.szPath, s.bOptional, &t))
            return -1;
        const int r = KVLIBCBdbIsNeedToRebuild(s.pDb, t);
        if (r != 0)
            return r < 0 ? -1 : 1;
    }
    return 0;
}

// Returns 0 when the cache was current, 1 when it was renewed and -1 on failure. A verdict of 2
// skips the rebuild and goes straight to reopening.
int CacheCheckAndRebuild(const std::vector<CacheFileRef>& files, const std::vector<SourceRef>& sources,
                         const CacheRenewal& renewal)
{
    const int v = CacheVerdict(files, sources);
    if (v <= 0)
        return v;
    if (v == 1) {
        if (renewal.rebuild() != 0) {
            KIVO_LOG(LOG_ERR, "%s failed, kivoerr=0x%04X", renewal.szRebuild, KVLIBCErrGet());
            return -1;
        }
        // Marks the old files through the handles still open on them, so that others who hold them
        // get verdict 2. This must follow the rebuild, or a failed one would send them to reopen
        // with nothing new there.
        for (const CacheFileRef& f : files)
            if (KVLIBCBdbDeprecatedSet(f.pDb, 1) != 0)
                return -1;
    }
    if (renewal.reopen() < 0) {
        KIVO_LOG(LOG_ERR, "%s Error, KVLIBError=(0x%04X)", renewal.szReopen, KVLIBCErrGet());
        return -1;
    }
    return 1;
}

namespace {

// The name a list line holds: before its last ':' (a directory list), or the
// whole line (Samba's tools print bare names, one a line: "alice" from net,
// "KIVO\alice" from wbinfo), which without its domain gets the workgroup
// the device is a member of. Empty when the line holds none.
std::string ListLineName(const std::string& line, bool bDomain, const char* szWorkgroup)
{
    const size_t colon = line.rfind(':');
    if (colon == std::string::npos && !bDomain)
        return {};
    std::string name = line.substr(0, colon);
    if (colon == std::string::npos) {
        // A line of blanks only becomes empty here, since npos + 1 is 0 and erase then takes it
        // all.
        name.erase(name.find_last_not_of(" \t\r") + 1);
        if (!name.empty() && name.find('\\') == std::string::npos && szWorkgroup[0])
            name = std::string(szWorkgroup) + '\\' + name;
    }
    return name;
}

// The key of a name in the name files: its upper-cased form, so that a name
// is found whatever the case it is given in. Empty when it does not fit.
std::string NameKey(const std::string& name, int cbKey)
{
    std::vector<char> key(static_cast<size_t>(cbKey));
    const int n = KVLIBCUnicodeUTF8StrUpper(name.c_str(), key.data(), cbKey);
    // The length must leave room for the NUL, so with cbKey 1024 the longest key is 1023 bytes.
    if (n < 0 || n >= cbKey)
        return {};
    return std::string(key.data(), static_cast<size_t>(n));
}

}  // namespace

int ListBuild(PKVLIBBDB pName, const ListForm& form)
{
    int stored = 0;
    bool bMissing = false;
    char szWorkgroup[128] = "";
    if (form.bDomain)
        KIVOWinWorkgroupGet(szWorkgroup, sizeof szWorkgroup);
    const bool ok = ForEachLine(
        form.szPath,
        [&](std::string& line, int) {
            const std::string name = ListLineName(line, form.bDomain, szWorkgroup);
            if (name.empty() && !form.bDomain)
                return true;
            const int kind = KIVOUserNameKind(name.c_str());
            // Local names are never stored, and a domain list keeps domain names only.
            if (kind == KIVO_USER_LOCAL || (form.bDomain && kind != KIVO_USER_DOMAIN))
                return true;
            const std::string key = NameKey(name, form.cbKey);
            if (key.empty()) {
                KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper failed [%s]", name.c_str());
                return false;
            }
            // The value keeps the name as the list spells it, while the key is upper-cased and
            // carries its NUL.
            if (!SetText(pName, key.c_str(), key.size() + 1, name + form.szSuffix)) {
                KIVO_LOG(LOG_ERR, "KVLIBCBdbSet() failed! kivoerr=0x%04X", KVLIBCErrGet());
                return false;
            }
            ++stored;
            return true;
        },
        &bMissing);
    if (!ok) {
        if (bMissing)
            KIVO_LOG(LOG_ERR, "fopen(%s) failed. %s", form.szPath, form.szNoFile);
        return -1;
    }
    // An empty list is logged but is no failure: the cache is still marked as in step with its
    // file.
    if (stored == 0)
        KIVO_LOG(LOG_ERR, "%s", form.szNothing);
    // Recorded last, so a build that stopped halfway does not get the list's time.
    return KVLIBCBdbFileSyncTimeSet(pName, form.szPath) == 0 ? 0 : -1;
}

// Gives the name as the list spells it: "kivo\ALICE" finds "KIVO\alice". Both sides are compared
// as NameKey forms, the first match wins, and spelled is unchanged when there is none.
bool DomainSpelling(const char* szList, const char* szName, std::string& spelled)
{
    constexpr int cbKey = 1024;
    const std::string wanted = NameKey(szName, cbKey);
    if (wanted.empty())
        return false;
    char szWorkgroup[128] = "";
    KIVOWinWorkgroupGet(szWorkgroup, sizeof szWorkgroup);
    bool found = false;
    // The result is not used: a match stops the walk with false as well, so found alone tells the
    // outcome.
    ForEachLine(szList, [&](std::string& line, int) {
        const std::string name = ListLineName(line, true, szWorkgroup);
        if (name.empty() || NameKey(name, cbKey) != wanted)
            return true;
        spelled = name;
        found = true;
        return false;
    });
    return found;
}

// Returns 1 after a rebuild, 0 when nothing was rebuilt and -1 on failure. bForce fetches the list
// even if it has not expired and rebuilds without asking whether it changed.
int DomainRebuild(int bForce, const DomainRebuildForm& form)
{
    struct stat st;
    if (bForce || KIVOWinIsListFileExpired(form.szList)) {
        if (KIVOWinGetDomainUG(form.bGroups) != 0) {
            // When the domain cannot be reached, a list that still has content keeps the present
            // cache in use; only an empty or missing one makes this a failure.
            if (stat(form.szList, &st) == 0 && st.st_size > 0) {
                KIVO_LOG(LOG_ERR, "KIVOWinGetDomainUG(%s) failed, using old data", form.szWhat);
                return 0;
            }
            KIVO_LOG(LOG_ERR, "KIVOWinGetDomainUG(%s) failed.", form.szWhat);
            return -1;
        }
    }
    if (stat(form.szList, &st) != 0) {
        KIVO_LOG(LOG_INFO, "%s not ready, skip rebuilding %s db.", form.szList, form.szWhat);
        return 0;
    }
    if (!bForce) {
        const int changed = form.changed();
        if (changed < 0) {
            // A database that cannot be opened fails without a log line here, unlike other errors.
            if (KVLIBCErrGet() != ERR_OPEN_FAILED)
                KIVO_LOG(LOG_ERR, "KVLIBCBdbFileIsChanged [%s] failed", form.szList);
            return -1;
        }
        if (changed == 0)
            return 0;
    }
    if (form.rebuild() != 0) {
        KIVO_LOG(LOG_ERR, "%s rebuild failed, [0x%04X %s:%d]", form.szDb, KVLIBCErrGet(),
                 KVLIBCErrGetFile() ? KVLIBCErrGetFile() : "", KVLIBCErrGetLine());
        return -1;
    }
    KIVO_LOG(form.successPriority, "%s rebuild successful", form.szWhat);
    return 1;
}

}  // namespace kivo::accounts

/*
 * Creates, removes and measures folder trees, and manages one scratch folder per process.
 * KIVOBkpCreateTmpDir builds a path from the process ID, checks the scratch root and then makes
 * the folder; KIVOBkpRemoveTmpDir takes that path back, deletes the tree and frees the string. The
 * tree walks use lstat and OpenDir, so a symbolic link found inside a tree is handled as an entry
 * and not followed.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_string.h"

namespace {

using kivo::UniqueDir;

// A folder opened without following a link that took its place.
UniqueDir OpenDir(const char *path)
{
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // On success the stream owns fd and closes it, so fd is closed by hand only when this call
    // fails.
    DIR *d = fdopendir(fd);
    if (!d)
        close(fd);
    return UniqueDir(d);
}

}  // namespace

// Works like mkdir -p by recursion: for /a/b/c with only /a present, the call for c first makes b.
// The recursion ends at a folder that exists, at the latest "/" or ".".
extern "C" int KIVOBkpPrepareDir(const char *szPath)
{
    if (!szPath)
        return -1;
    struct stat st;
    if (lstat(szPath, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return 0;
        KIVO_BKP_LOG(0, "[%s] is not directory", szPath);
        return -1;
    }
    // ENOTDIR: a parent is no folder, which the parent's own check reports.
    if (errno != ENOENT && errno != ENOTDIR)
        return -1;
    // dirname may change its argument, so it gets a copy.
    std::string copy(szPath);
    const std::string parent = dirname(copy.data());
    // EEXIST counts as success, since another process may have made the folder after the lstat.
    if (KIVOBkpPrepareDir(parent.c_str()) != 0 || (mkdir(szPath, 0777) != 0 && errno != EEXIST)) {
        KIVO_BKP_LOG(0, "mkdir [%s] fail", szPath);
        return -1;
    }
    return 0;
}

// Deletes a tree depth first, as rmdir accepts only empty folders. A path that does not exist is a
// success. Inside a folder, the first entry that cannot be deleted ends the walk and leaves the
// rest in place.
extern "C" int KIVOBkpRemoveDir(const char *szPath)
{
    if (!szPath) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    struct stat st;
    if (lstat(szPath, &st) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(st.st_mode)) {
        unlink(szPath);
        return 0;
    }
    UniqueDir d = OpenDir(szPath);
    if (!d) {
        KIVO_BKP_LOG(0, "opendir %s failed.", szPath);
        return -1;
    }
    while (const dirent *e = readdir(d.get())) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        char entry[4096];
        // A result of 4096 or more means the path was cut, and a cut path could name a different
        // entry.
        if (std::snprintf(entry, sizeof entry, "%s/%s", szPath, e->d_name) >= static_cast<int>(sizeof entry)) {
            KIVO_BKP_LOG(0, "stat %s failed.", entry);
            return -1;
        }
        if (lstat(entry, &st) != 0) {
            KIVO_BKP_LOG(0, "stat %s failed.", entry);
            return -1;
        }
        if (S_ISDIR(st.st_mode)) {
            if (KIVOBkpRemoveDir(entry) != 0)
                return -1;
        } else if (unlink(entry) != 0) {
            KIVO_BKP_LOG(0, "unlink %s failed.", entry);
            return -1;
        }
    }
    d.reset();
    if (rmdir(szPath) != 0) {
        KIVO_BKP_LOG(0, "Remove %s failed.", szPath);
        return -1;
    }
    return 0;
}

namespace kivo::backup {

bool ScratchRootTrusted()
{
    // Under world-writable /tmp: a folder someone else owns or can write
    // could be swapped for a link into anything root then fills or removes.
    struct stat st;
    if (lstat(KIVO_BKP_TMP_ROOT, &st) != 0) {
        // Mode 0700 keeps others out until the checks below are done. EEXIST means another process
        // was quicker, and its folder goes through the same checks.
        if (errno != ENOENT || (mkdir(KIVO_BKP_TMP_ROOT, 0700) != 0 && errno != EEXIST))
            return false;
        if (lstat(KIVO_BKP_TMP_ROOT, &st) != 0)
            return false;
        if (S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0777) == 0700)
            chmod(KIVO_BKP_TMP_ROOT, 0755);
        // The final test needs the mode as it is after the chmod, so the state is read again.
        if (lstat(KIVO_BKP_TMP_ROOT, &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == geteuid()) &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace kivo::backup

extern "C" char *KIVOBkpCreateTmpDir(void)
{
    char *path = KVLIBCStrGet("%s/%d", KIVO_BKP_TMP_ROOT, static_cast<int>(getpid()));
    if (!path) {
        KIVO_BKP_LOG(0, "Out of memory.");
        return nullptr;
    }
    if (!kivo::backup::ScratchRootTrusted()) {
        KIVO_BKP_LOG(0, "[%s] is not a folder of root's alone.", KIVO_BKP_TMP_ROOT);
        KVLIBCStrFree(path);
        return nullptr;
    }
    if (KIVOBkpPrepareDir(path) != 0) {
        KIVO_BKP_LOG(0, "KIVOBkpPrepareDir() %s failed.", path);
        KVLIBCStrFree(path);
        return nullptr;
    }
    return path;
}

// Frees szPath, so the caller must not use it again. The result is 0 even if the folder could not
// be removed.
extern "C" int KIVOBkpRemoveTmpDir(char *szPath)
{
    if (!szPath) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    KIVOBkpRemoveDir(szPath);
    KVLIBCStrFree(szPath);
    return 0;
}

// Adds to the counters without resetting them, which the recursion relies on, so the caller sets
// their start values. pfnCheck runs for each folder before it is read, and a non-zero result stops
// the whole count.
extern "C" int KIVOBkpGetFileNumberAndSize(const char *szDir, uint64_t *pFiles, uint64_t *pBytes,
                                           int (*pfnCheck)(const char *, uint64_t *, uint64_t *))
{
    if (!szDir || !pFiles || !pBytes) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    if (pfnCheck && pfnCheck(szDir, pFiles, pBytes) != 0)
        return -1;
    UniqueDir d = OpenDir(szDir);
    if (!d) {
        KIVO_BKP_LOG(0, "Open dir failed. [%s]", szDir);
        return -1;
    }
    while (const dirent *e = readdir(d.get())) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        kivo::CPtr<char> entry(KVLIBCStrGet("%s/%s", szDir, e->d_name));
        if (!entry) {
            KIVO_BKP_LOG(0, "Out of memory.");
            return -1;
        }
        struct stat st;
        // An entry that vanished during the walk is skipped and does not fail the count.
        if (lstat(entry.get(), &st) != 0) {
            KIVO_BKP_LOG(0, "stat failed, %s .", entry.get());
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (KIVOBkpGetFileNumberAndSize(entry.get(), pFiles, pBytes, pfnCheck) != 0) {
                KIVO_BKP_LOG(0, "KIVOBkpGetFileNumberAndSize() failed, %s.", entry.get());
                return -1;
            }
        } else if (S_ISREG(st.st_mode)) {
            *pFiles += 1;
            *pBytes += static_cast<uint64_t>(st.st_size);
        }
    }
    return 0;
}

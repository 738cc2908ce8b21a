// What remove and rename share.
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/err_state.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_fs.h"
#include "kivo_index.h"
#include "kvlib_error.h"

namespace kivo::ea {

// Uses lstat, so a link counts as existing even when its target is gone. Every lstat failure, a
// denied lookup included, reads as absent.
bool Exists(const char* szPath)
{
    struct stat st;
    return ::lstat(szPath, &st) == 0;
}

// Gives the type KIVOGetFSType reports for the folder holding szPath, or -1 with ERR_SYSTEM_CALL.
// The path itself need not exist when it contains a slash.
int ParentFsType(const char* szPath)
{
    std::string p(szPath);
    // Trailing slashes go first, so "/a/b/" is looked up through "/a" and not "/a/b". The size
    // test keeps "/" from becoming empty.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    int type;
    // A bare name has no folder part: an existing file is asked directly, and otherwise the
    // working directory stands in for it.
    if (slash == std::string::npos) {
        if (Exists(p.c_str())) {
            type = KIVOGetFSType(p.c_str(), 0);
        } else {
            char cwd[PATH_MAX];
            if (!::getcwd(cwd, sizeof cwd)) {
                KIVO_LOG(LOG_ERR, "Fail to getcwd. %m");
                KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
                return -1;
            }
            type = KIVOGetFSType(cwd, 0);
        }
    } else {
        type = KIVOGetFSType(kivo::FolderOf(p).c_str(), 0);
    }
    if (type < 0)
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    return type;
}

// pIndexFlags[1] gates the media index and pIndexFlags[0] the findex queue; a null pointer turns
// both on.
void Notify(const char* szPath, const char* szOther, int mediaOp, int findexOp, const int* pIndexFlags)
{
    // A change that cannot be queued is only logged: the file operation stands.
    kivo::KeepErrState keep;
    if (!pIndexFlags || pIndexFlags[1] == 1)
        KIVOEAIndexNotify(szPath, szOther, mediaOp);
    if (!pIndexFlags || pIndexFlags[0] == 1)
        KIVOIndexFindexAdd(szPath, szOther, findexOp);
}

// Empties and removes the per-file folder of layout 0. A folder that is absent counts as removed
// and gives 0.
int RemoveOldLayout(const char* szPath)
{
    char dir[4096];
    if (EADirPath(0, szPath, dir, sizeof dir) != 0)
        return -1;
    kivo::UniqueDir d(::opendir(dir));
    if (!d) {
        if (errno == ENOENT || errno == ENOTDIR) {
            EARemoveEADir(dir);
            return 0;
        }
        KIVO_LOG(LOG_ERR, "Fail to remove %s. %s", dir, std::strerror(errno));
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    int r = 0;
    while (dirent* e = ::readdir(d.get())) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        // With flags 0, unlinkat does not remove directories, so a nested folder ends the loop
        // with -1. An entry that vanished in the meantime is no error.
        if (::unlinkat(::dirfd(d.get()), e->d_name, 0) != 0 && errno != ENOENT) {
            KIVO_LOG(LOG_ERR, "Fail to remove %s/%s. %s", dir, e->d_name, std::strerror(errno));
            KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
            r = -1;
            break;
        }
    }
    d.reset();
    if (r == 0 && ::rmdir(dir) != 0 && errno != ENOENT) {
        KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
        r = -1;
    }
    if (r == 0)
        EARemoveEADir(dir);
    return r;
}

// Removes the stream and resource files of layout 1. A failed unlink is remembered in r while the
// loop goes on to the next kind, but a path that cannot be built returns at once.
int RemoveCurrentLayout(const char* szPath, bool bKeepResource)
{
    char dir[4096];
    if (EADirPath(1, szPath, dir, sizeof dir) != 0)
        return -1;
    if (!Exists(dir))
        return 0;
    char side[4096];
    int r = 0;
    for (const char* kind : {SZ_EA_KIND_STREAM, SZ_EA_KIND_RESOURCE}) {
        if (bKeepResource && std::strcmp(kind, SZ_EA_KIND_RESOURCE) == 0)
            continue;
        if (EAPath(1, szPath, kind, side, sizeof side) != 0)
            return -1;
        if (::unlink(side) != 0 && errno != ENOENT) {
            KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
            r = -1;
        }
    }
    // side holds the last path the loop built: the stream's when the resource is kept, else the
    // resource's.
    EARemoveEADir(side);
    return r;
}

}  // namespace kivo::ea

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>
#include <sys/vfs.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_fs.h"

namespace {

constexpr unsigned long kEcryptfsMagic = 0xF15F;

// An encrypted share's folder is eCryptfs mounted over a folder of its
// volume: its names and files live on that folder's file system, whose type
// is the one to answer. -1 when the mount cannot be found.
int LowerFsType(const char *szPath)
{
    std::vector<kivo::storage::MountEntry> table;
    if (!kivo::storage::ReadMountTable(&table))
        return -1;
    const std::string_view path(szPath);
    const kivo::storage::MountEntry *best = nullptr;
    for (const auto &e : table) {
        const bool under = path.substr(0, e.dir.size()) == e.dir &&
                           (path.size() == e.dir.size() || path[e.dir.size()] == '/' || e.dir == "/");
        if (e.type == "ecryptfs" && under && (!best || e.dir.size() >= best->dir.size()))
            best = &e;
    }
    struct statfs sfs;
    if (!best || ::statfs(best->fsname.c_str(), &sfs) != 0 || sfs.f_type == kEcryptfsMagic)
        return -1;
    return kivo::storage::FsTypeFromMagic(static_cast<unsigned long>(sfs.f_type));
}

}  // namespace

extern "C" int KIVOGetFSType(const char *szPath, int blCwdFallback)
{
    struct statfs sfs;
    if (szPath) {
        if (::statfs(szPath, &sfs) == 0)
            return sfs.f_type == kEcryptfsMagic ? LowerFsType(szPath)
                                                : kivo::storage::FsTypeFromMagic(static_cast<unsigned long>(sfs.f_type));
        if (errno != ENOENT || !blCwdFallback)
            return -1;
    } else if (!blCwdFallback) {
        return -1;
    }
    char szCwd[4097];
    if (!::getcwd(szCwd, sizeof szCwd))
        return -1;
    if (::statfs(szCwd, &sfs) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __func__, __LINE__, "statfs failed");
        return -1;
    }
    return kivo::storage::FsTypeFromMagic(static_cast<unsigned long>(sfs.f_type));
}

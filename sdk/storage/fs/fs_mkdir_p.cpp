#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

using namespace kivo::storage;

namespace {

struct MkdirAsk {
    bool replace;
    mode_t mode;
    bool setOwner;
    uid_t owner;
    gid_t group;
};

// Steps dir into its component name, made when absent: 0, or the error code
// with errno set.
int EnterComponent(kivo::UniqueFd &dir, const std::string &name, bool last, const MkdirAsk &ask)
{
    struct stat st;
    bool exists = ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    bool trustedLink = false;
    if (exists && S_ISLNK(st.st_mode) && st.st_uid == 0) {
        struct stat target;
        trustedLink = ::fstatat(dir.get(), name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    if (exists && !S_ISDIR(st.st_mode) && !trustedLink) {
        if (!ask.replace) {
            errno = last ? EEXIST : ENOTDIR;
            return last ? kErrExists : kErrNotDir;
        }
        if (::unlinkat(dir.get(), name.c_str(), 0) != 0)
            return kErrMkdir;
        exists = false;
    }
    if (!exists) {
        if (::mkdirat(dir.get(), name.c_str(), ask.mode) != 0)
            return kErrMkdir;
        if (ask.setOwner && ::fchownat(dir.get(), name.c_str(), ask.owner, ask.group, AT_SYMLINK_NOFOLLOW) != 0) {
            // The owner is best effort, as it always was.
        }
    }
    const int noFollow = trustedLink ? 0 : O_NOFOLLOW;
    kivo::UniqueFd sub(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | noFollow | O_CLOEXEC));
    if (!sub)
        return errno == ELOOP || errno == ENOTDIR ? kErrNotDir : kErrMkdir;
    dir = std::move(sub);
    return 0;
}

}  // namespace

// The walk goes from folder descriptor to folder descriptor and passes only
// symbolic links that root owns (the system's own, like the service links),
// so a link a user plants in a component cannot send the new folders (or
// their owner change) elsewhere: such a link counts as a file.
extern "C" int KIVOFSMkdirP(const char *szPath, char **pszPos, int blReplace, uid_t uid, gid_t gid, int mode)
{
    if (!szPath) {
        KVLIBCErrInvalidArgument("((void *)0) != szPath", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (!*szPath) {
        KVLIBCErrInvalidArgument("0 != *szPath", __FILE_NAME__, __LINE__);
        return -1;
    }
    const std::string path(szPath);
    const bool keepUmask = mode == -1;
    const mode_t dirMode = keepUmask ? 0777 : static_cast<mode_t>(mode);
    const mode_t oldMask = keepUmask ? 0 : ::umask(0);
    kivo::ScopeExit restoreMask([&] {
        if (!keepUmask)
            ::umask(oldMask);
    });
    const MkdirAsk ask{blReplace != 0, dirMode, uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1),
                       uid == static_cast<uid_t>(-1) ? ::geteuid() : uid,
                       gid == static_cast<gid_t>(-1) ? ::getegid() : gid};

    kivo::UniqueFd dir(::open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    size_t pos = 0;
    while (pos < path.size() && path[pos] == '/')
        ++pos;
    auto fail = [&](size_t at, int code) {
        if (pszPos)
            *pszPos = const_cast<char *>(szPath) + at;
        KVLIBC_ERR_SET(code);
        return -1;
    };
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(pos, end - pos);
        size_t next = end;
        while (next < path.size() && path[next] == '/')
            ++next;
        const bool last = next >= path.size();
        if (const int code = EnterComponent(dir, name, last, ask))
            return fail(end, code);
        if (last) {
            pos = end;
            break;
        }
        pos = next;
    }
    if (pszPos)
        *pszPos = const_cast<char *>(szPath) + (pos < path.size() ? pos : path.size());
    return 0;
}

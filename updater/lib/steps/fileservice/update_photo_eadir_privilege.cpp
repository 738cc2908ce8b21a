// Opens up the photo share's metadata folders ("@eaDir") and all below them
// for the media services.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/raii.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/fileservice/internal.h"

namespace {

// Share users own this tree: every entry is opened relative to its folder
// and never through a link, so a planted link cannot point the walk, or a
// mode change, outside it. false when anything could not be done.
bool Walk(int dirFd, bool inEaDir)
{
    kivo::UniqueFd own(dup(dirFd));
    if (!own)
        return false;
    kivo::UniqueDir dir(fdopendir(own.get()));
    if (!dir)
        return false;
    own.release();  // the stream closes it now
    bool ok = true;
    while (dirent* e = readdir(dir.get())) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        const bool isDir = S_ISDIR(st.st_mode);
        if (!isDir && !(inEaDir && S_ISREG(st.st_mode)))
            continue;  // links are never followed; only metadata files change
        kivo::UniqueFd fd(openat(dirFd, name,
                                 O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (isDir ? O_DIRECTORY : 0)));
        if (!fd) {
            ok = false;
            continue;
        }
        const bool ea = inEaDir || (isDir && std::strcmp(name, "@eaDir") == 0);
        if (ea && fchmod(fd.get(), 0777) != 0)
            ok = false;
        if (isDir && !Walk(fd.get(), ea))
            ok = false;
    }
    return ok;
}

}  // namespace

extern "C" int UpdatePhotoEadirPrivilege(void)
{
    // The share link itself is followed: it names the share's folder.
    kivo::UniqueFd root(open("/var/services/photo/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root || !Walk(root.get(), false))
        return -1;
    return UPDT_STEP_RESULT(UPDT_RESULT_PLAIN, 0);
}

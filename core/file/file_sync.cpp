#include "kivo_cxx/file_sync.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/raii.h"

namespace kivo {

int SyncFolderOf(std::string_view path)
{
    try {
        return SyncPath((FolderOf(path) + "/.").c_str());  // "." follows a linked folder
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}

int SyncFileSystemOf(const char* szPath)
{
    if (!szPath) {
        errno = EINVAL;
        return -1;
    }
    try {
        // A copy onto a file system that refuses some characters lands under
        // a replaced name: the nearest folder that is there holds it.
        std::string path(szPath);
        UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        while (!fd && errno == ENOENT && path != "/" && path != ".") {
            path = FolderOf(path);
            fd.reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        }
        if (!fd || syncfs(fd.get()) != 0)
            return -1;
        return 0;
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}

}  // namespace kivo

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
    UniqueFd fd(open(szPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd || syncfs(fd.get()) != 0)
        return -1;
    return 0;
}

}  // namespace kivo

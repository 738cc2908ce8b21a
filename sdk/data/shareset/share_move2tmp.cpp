/*
 * Puts a share folder aside by renaming it into "@tmp" of its own volume under a name ending in
 * the current time, and hands the new path back. Once the rename has worked the call reports
 * success: later trouble with the EA or the sync is only logged.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kivo_ea.h"

extern "C" int KIVOShareMove2Tmp(const char *szPath, char *szOut, int cbOut)
{
    if (!szPath || !szOut || cbOut < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (std::strncmp(szPath, "/volume", 7) != 0 || !kivo::shareset::IsShareFolderPath(szPath)) {
        KVLIBC_ERR_SET(ERR_NOT_SHARE_PATH);
        return -1;
    }
    const std::string path(szPath);
    // The check above demands at least two path components, so a second slash is sure to be found.
    const size_t second = path.find('/', 1);
    const std::string dir = path.substr(0, second + 1) + "@tmp";
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (::mkdir(dir.c_str(), 0777) != 0) {
            const int err = errno;
            KVLIBC_ERR_SET(err == ENOSPC ? ERR_NO_SPACE : err == EROFS ? ERR_READ_ONLY_FS : ERR_MKDIR_FAILED);
            // Put back so that %m in the log prints the reason of the mkdir.
            errno = err;
            KIVO_LOG(LOG_ERR, "Failed to mkdir [%s], errno=%d/%m", dir.c_str(), err);
            return -1;
        }
    }
    // "/volume1/photo" at time 1700000000 becomes "/volume1/@tmp/photo.1700000000". PutAsideFind
    // looks for this shape, a dot followed by digits, so both must change together.
    const std::string target = dir + path.substr(second) + "." + std::to_string(static_cast<long>(::time(nullptr)));
    if (::rename(szPath, target.c_str()) != 0) {
        KVLIBC_ERR_SET(errno == EROFS ? ERR_READ_ONLY_FS : ERR_MOVE_FAILED);
        return -1;
    }
    // The rename form: the folder has moved already.
    if (KIVOEARename(szPath, target.c_str(), -1, nullptr) != 0)
        KIVO_LOG(LOG_ERR, "Fail to move the EA of %s to %s." KIVO_ERR_STATE_FMT, szPath, target.c_str(),
                 KIVO_ERR_STATE_ARGS);
    // Put aside for good only once both folders are on disk: a power cut
    // would bring the share's folder back under its name.
    if (kivo::SyncFolderOf(szPath) != 0 || kivo::SyncFolderOf(target) != 0)
        KIVO_LOG(LOG_ERR, "Failed to sync the folders of %s and %s, errno=%d/%m", szPath, target.c_str(), errno);
    // With cbOut 0 nothing is written, though szOut must still be non-null. A short buffer gets a
    // cut path and no error.
    if (cbOut > 0)
        std::snprintf(szOut, static_cast<size_t>(cbOut), "%s", target.c_str());
    return 0;
}

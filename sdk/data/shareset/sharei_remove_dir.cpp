#include <cerrno>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kivo_ea.h"
#include "kvlib_exec.h"

extern "C" int SHAREIRemoveDir(const char *szPath, unsigned int type)
{
    if (!szPath || (type & 0x80000000u)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG(LOG_ERR, "Bad arguments; type = [%d], szPath = [%s]\n", static_cast<int>(type),
                 szPath ? szPath : "(null)");
        return -1;
    }
    if ((type & SHARE_REMOVE_KEEP_DATA) || std::strncmp(szPath, "/volume", 7) != 0 ||
        KIVOShareCheckFolderState(szPath) <= 0)
        return 1;
    // rm -Rf runs as root: never on a bare volume or through a link.
    if (!kivo::shareset::IsShareFolderPath(szPath))
        return -1;
    if (KVLIBCExec("/bin/rm", "-Rf", szPath, nullptr, nullptr) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to remove %s", szPath);
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    KIVOEARemove(szPath, -1, nullptr);
    // Until its folder is on disk a power cut brings the tree back.
    if (kivo::SyncFolderOf(szPath) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to sync the folder of %s, errno=%d/%m", szPath, errno);
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 1;
}

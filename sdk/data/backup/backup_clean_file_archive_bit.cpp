/*
 * Clears the archive bit of one file through a descriptor that is closed on return.
 */
#include <cerrno>
#include <fcntl.h>

#include "kivo_backup.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "platform_dosattr.h"

extern "C" int KIVOBackupCleanFileArchiveBit(const char *szFile)
{
    if (!szFile) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; read access is all that
    // is asked for.
    kivo::UniqueFd fd(open(szFile, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        KIVO_LOG(LOG_ERR, "open() failed!! szFile=[%s], errno=[%d/%m]", szFile, errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    PlatformDosAttrFcntl(fd.get(), PLATFORM_F_CLRSMB_ARCHIVE);
    return 0;
}

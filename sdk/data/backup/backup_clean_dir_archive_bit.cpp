/*
 * Clears the archive bit of a directory through a descriptor taken from its opened stream; the
 * return value tells whether that descriptor could be had.
 */
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "kivo_backup.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "platform_dosattr.h"

extern "C" int KIVOBackupCleanDirArchiveBit(const char *szDir)
{
    if (!szDir) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueDir d(opendir(szDir));
    if (!d) {
        KIVO_LOG(LOG_ERR, "opendir() failed!! szDir=[%s], errno=[%d/%m]", szDir, errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // The descriptor belongs to the stream and is closed with it, so it must not be closed here or
    // used after d is gone.
    const int fd = dirfd(d.get());
    if (fd < 0) {
        KIVO_LOG(LOG_ERR,
                 "Fail to get the file descriptor associated with the directory stream (%s), errno=[%d/%m]", szDir,
                 errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    PlatformDosAttrFcntl(fd, PLATFORM_F_CLRSMB_ARCHIVE);
    return 0;
}

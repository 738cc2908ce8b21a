/*
 * Opens flash devices for the other operations and reports failures under the caller's file,
 * function and line. OpenPartition returns an empty descriptor on failure, with the error logged
 * and recorded, so callers just leave. OpenWithInfo builds on it and also queries the driver.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace updt::flash {

FlashFd OpenPartition(const char* szDevice, int oflags, OpenLog log, const kivo::LogSite& site)
{
    FlashFd fd(szDevice ? PlatformFlashOpen(szDevice, oflags) : -1);
    if (fd)
        return fd;
    // Take errno now, before the logging can change it. A null name was never opened, so it gets
    // EINVAL.
    const int err = szDevice ? errno : EINVAL;
    // The choice affects only the wording of the log; the recorded code is the same for each.
    switch (log) {
    case OpenLog::Named:
        KIVO_LOG_FN_AT(LOG_ERR, site.func, site.line, "fail to open mtd device %s, errno = %d",
                       szDevice ? szDevice : "(null)", err);
        break;
    case OpenLog::Unnamed:
        KIVO_LOG_FN_AT(LOG_ERR, site.func, site.line, "fail to open mtd device, errno = %d", err);
        break;
    case OpenLog::Transfer:
        KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func, "open [%s] error: (%d) %s.",
                            szDevice ? szDevice : "(null)", err, strerror(err));
        break;
    }
    KVLIBCErrSet(szDevice ? ERR_OPEN_FAILED : ERR_BAD_PARAMETERS, site.file, site.line);
    return fd;
}

bool OpenWithInfo(const char* szDevice, const kivo::LogSite& site, FlashFd* pFd, KIVOMTD_INFO* pInfo)
{
    FlashFd fd = OpenPartition(szDevice, O_RDWR, OpenLog::Named, site);
    if (!fd)
        return false;
    std::memset(pInfo, 0, sizeof *pInfo);
    // Until this query succeeds, *pFd keeps what the caller had in it.
    if (PlatformFlashGetInfo(fd.get(), pInfo) != 0) {
        KIVO_LOG_FN_AT(LOG_ERR, site.func, site.line,
                       "Could not get MTD device info for %s, errno = %d", szDevice, errno);
        KVLIBCErrSet(ERR_IO, site.file, site.line);
        return false;
    }
    *pFd = std::move(fd);
    return true;
}

}  // namespace updt::flash

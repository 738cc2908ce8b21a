/*
 * Puts a service on a volume. KIVOServiceSet first has DataFolder work out the data path and make
 * the folder if needed, then moves the old data when the volume changes, and sets the link last.
 * The link therefore still names the old place if the move fails.
 */
#include <cstdarg>
#include <cstdio>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_sdk_error.h"
#include "kivo_share.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"

namespace {

constexpr size_t kPathMax = 4096;

// A cut path names another folder, which would be made and linked: refused.
__attribute__((format(printf, 3, 4))) bool FormatPath(char (&path)[kPathMax], const KIVOSERVICEINFO &svc,
                                                     const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(path, sizeof path, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it needed: 4095 characters fit with the terminator, 4096 would
    // be cut.
    if (n >= 0 && static_cast<size_t>(n) < sizeof path)
        return true;
    KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
    KIVO_LOG(LOG_ERR, "Data folder of service = %d does not fit a path", svc.id);
    return false;
}

// The data folder of the service on szVol, made when it is missing. 0 / -1.
int DataFolder(const KIVOSERVICEINFO &svc, const char *szVol, char (&path)[kPathMax])
{
    switch (svc.shareKind) {
    case KIVO_SERVICE_SHARE_HIDDEN:
    case KIVO_SERVICE_SHARE_DATABASE:
        // On "/volume1" a hidden service "download" gets "/volume1/@download", and a database
        // service "mysql" gets "/volume1/@database/mysql".
        if (!(svc.shareKind == KIVO_SERVICE_SHARE_HIDDEN
                  ? FormatPath(path, svc, "%s/@%s", szVol, svc.szName)
                  : FormatPath(path, svc, "%s/@%s/%s", szVol, "database", svc.szName)))
            return -1;
        // An existing folder is done here; other states go on to KIVOServiceVolumeSet below.
        if (KIVOShareCheckFolderState(path) == 1)
            return 0;
        break;
    case KIVO_SERVICE_SHARE_SHARE: {
        PKIVOSHARE share = nullptr;
        if (KIVOShareGet(svc.szName, &share) == 0 && share) {
            // The path takes the name from the share record, so it must be formatted before the
            // record is freed. A share that exists needs no folder made; only a missing one
            // reaches KIVOServiceVolumeSet.
            const bool fits = FormatPath(path, svc, "%s/%s", szVol, share->szName);
            KIVOShareFree(share);
            return fits ? 0 : -1;
        }
        KIVOShareFree(share);
        if (!FormatPath(path, svc, "%s/%s", szVol, svc.szName))
            return -1;
        break;
    }
    default:
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG(LOG_ERR, "Error share type for service = %d", svc.id);
        return -1;
    }
    if (KIVOServiceVolumeSet(&svc, path) != 0) {
        KIVO_LOG(LOG_ERR, "[%X] Failed to KIVOServiceVolumeSet : VolPath = %s , szVol=%s", KVLIBCErrGet(), path,
                 szVol);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int KIVOServiceSet(int id, const char *szVolPath)
{
    if (!KVLIBC_CHECK_ARG(szVolPath, "((void *)0) != szVolPath") ||
        !KVLIBC_CHECK_ARG(*szVolPath, "0 != *szVolPath"))
        return -1;
    KIVOSERVICEINFO svc;
    if (KIVOServiceSettingGet(id, &svc) < 0) {
        KIVO_LOG(LOG_ERR, "[%X] Failed to Get info of service id = %d: VolPath = %s", KVLIBCErrGet(), id,
                 szVolPath);
        return -1;
    }
    // "/volume1/" and "/volume1" are one volume.
    const bool same = svc.linked && kivo::servicelink::CanonicalPath(svc.szVolume) ==
                                        kivo::servicelink::CanonicalPath(szVolPath);
    // A service linked to another volume is moved and relinked, an unlinked one is only linked,
    // and one already on this volume gets neither.
    const bool move = svc.linked && !same;
    const bool link = !same;

    char path[kPathMax] = "";
    // Done even when the volume stays the same, so that a data folder that has gone missing is
    // made again.
    if (DataFolder(svc, szVolPath, path) != 0)
        return -1;
    if (move && KIVOServiceVolumeChange(&svc, szVolPath) != 0)
        return -1;
    // The link goes to the data folder, not to the volume: path was filled in by DataFolder.
    if (link && KIVOServiceLinkSet(id, path) != 0) {
        KIVO_LOG(LOG_ERR, "[%X] Failed to Set link for sharename = %s", KVLIBCErrGet(), svc.szShareName);
        return -1;
    }
    return 0;
}

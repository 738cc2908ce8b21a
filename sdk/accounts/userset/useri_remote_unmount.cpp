#include <climits>
#include <cstdlib>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

extern "C" int USERIRemoteUnmount(const char *szOldName, PKIVOUSER pUser)
{
    if (!kivo::userset::Renamed(szOldName, pUser))
        return 0;
    // The home that moves is the stored one of the old name; the record's
    // is the new state (or nothing yet).
    kivo::BlockOwner<KIVOUSER, KIVOUserFree> stored;
    if (KIVOUserGet(szOldName, stored.addr()) != 0 || !*stored.get()->szHome)
        return 0;
    char real[PATH_MAX];
    if (!realpath(stored.get()->szHome, real))
        return 0;
    const int has = KIVOFSHasMountPoint(real);
    if (has < 0) {
        KIVO_LOG(LOG_ERR, "Fail to check KIVOFSHasMountPoint(%s)" KIVO_ERR_STATE_FMT, real, KIVO_ERR_STATE_ARGS);
        return -1;
    }
    if (has == 1 && KIVOFSIsoRemoteUnmount(real, 0x1A0, FS_UNMOUNT_BELOW) != 0) {
        KIVO_LOG(LOG_ERR, "Fail to unmount iso/remote mount points of %s" KIVO_ERR_STATE_FMT, real, KIVO_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

/*
 * Gathers the volume facts of one eSATA disk: DiskVolFacts supplies the mount data, a fixed label
 * is added, and for a mounted disk FindShare looks through the eSATA shares for one that lies on
 * the mount point. Share data is optional, so trouble in that search does not fail the call.
 */
#include <cerrno>
#include <cstring>
#include <syslog.h>

#include "../../storage/util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"

using namespace kivo::storage;
using namespace kivo::storage::mountvol;

namespace {

using ListOwner = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;
using ShareOwner = kivo::BlockOwner<KIVOSHARE, KIVOShareFree>;

// The first eSATA share on the mount gives the disk's share.
void FindShare(std::string_view mountPoint, PEXT_DISK_VOL_INFO pInfo)
{
    ListOwner names(KVLIBCSzListAlloc(512));
    if (!names) {
        KIVO_LOG(LOG_ERR, "KVLIBCSzListAlloc(BUFSIZ) failed");
        return;
    }
    // No shares and a failed enumeration are treated alike: the share fields are left as they are.
    if (KIVOShareEnum(names.addr(), KIVO_SHARE_ENUM_SATA) <= 0 || !names)
        return;
    for (int i = 0; i < names.get()->nItem; ++i) {
        const char *szName = KVLIBCSzListGet(names.get(), i);
        if (!szName)
            continue;
        ShareOwner share;
        if (KIVOShareGet(szName, share.addr()) != 0 || !share) {
            KIVO_LOG(LOG_ERR, "KIVOShareGet(%s) failed.(%X)", szName, KVLIBCErrGet());
            // One unreadable share does not end the search; a later one may still match.
            continue;
        }
        if (share.get()->szPath && PathHolds(mountPoint, share.get()->szPath)) {
            CopyCut(pInfo->szShareName, sizeof pInfo->szShareName, share.get()->szName);
            CopyCut(pInfo->szSharePath, sizeof pInfo->szSharePath, share.get()->szPath);
            return;
        }
    }
}

}  // namespace

extern "C" int KIVOSATAGetVolInfo(const char *szName, PEXT_DISK_VOL_INFO pInfo)
{
    if (!szName || !pInfo) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int found = DiskVolFacts(szName, pInfo);
    // Set before the result is tested, so the label is there even when the call fails.
    CopyCut(pInfo->szLabel, sizeof pInfo->szLabel, "External SATA Disk");
    if (found < 0) {
        KIVO_LOG(LOG_ERR, "Failed to open %s. (errno = %d)", "/proc/mounts", errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // A result of 0 skips the share search but still counts as success.
    if (found > 0)
        FindShare(pInfo->szMountPoint, pInfo);
    return 0;
}

/*
 * Looks up the system disk's device path, mounts it at SZ_UPDT_TMP_ROOT and ties the unmount to
 * the object's lifetime.
 */
#include "kivo_cxx/log.h"
#include "kivo_disk.h"
#include "sysdisk.h"

namespace updt::sysdisk {

int TmpRootMount::Mount()
{
    char szDev[32] = {};
    int mounted = 0;
    int rc = KIVODiskSysDevicePathGet(szDev, sizeof szDev);
    if (rc == 0)
        rc = UPDTIMountRootPartition(szDev, SZ_UPDT_TMP_ROOT, &mounted);
    if (rc != 0) {
        KIVO_LOG(LOG_ERR, "fail to mount root partition at %s", SZ_UPDT_TMP_ROOT);
        return rc;
    }
    // Stays false for a disk found already mounted, so the destructor leaves that mount alone.
    mounted_ = mounted != 0;
    return 0;
}

TmpRootMount::~TmpRootMount()
{
    if (mounted_)
        UPDTUmountRootPartition(SZ_UPDT_TMP_ROOT);
}

}  // namespace updt::sysdisk

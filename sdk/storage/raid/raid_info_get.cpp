/*
 * Gathers what is known about one md array into a new record: driver info, size, members, sync
 * progress and status. It returns 1 with a record that the caller owns, 0 when no array runs on
 * the device, and -1 on failure. *ppInfo is written only at the very end, and r frees the partial
 * record on each earlier return. The order matters: the level picks the component size rule, and
 * the members must be loaded before the status is decided.
 */
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace {

// The record comes from calloc and owns a member list, so the default delete would not fit.
struct InfoDeleter {
    void operator()(RAID_INFO* p) const { KIVORaidInfoFree(p); }
};

}  // namespace

extern "C" int KIVORaidInfoGet(const char *szMdPath, PRAID_INFO *ppInfo)
{
    using namespace kivo::storage::raid;
    if (!szMdPath || !ppInfo) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int num = 0;
    if (!MdNumber(szMdPath, &num)) {
        KIVO_LOG(LOG_DEBUG, "invalide path %s, errno=%m", szMdPath);
        KVLIBC_ERR_SET(ERR_RAID_NOT_MD);
        return -1;
    }
    // Zeroing makes pDisks null, which both the pushes of KIVORaidDiskListGet and the cleanup on
    // an early return depend on.
    std::unique_ptr<RAID_INFO, InfoDeleter> r(static_cast<PRAID_INFO>(std::calloc(1, sizeof(RAID_INFO))));
    if (!r) {
        KIVO_LOG(LOG_DEBUG, "Failed to calloc, errno=%m");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    r->mdNum = num;
    kivo::storage::CopyCut(r->szPath, sizeof r->szPath, szMdPath);

    kivo::UniqueFd fd(::open(szMdPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        KIVO_LOG(LOG_DEBUG, "Failed to open %s, errno=%m", szMdPath);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    mdu_array_info_t info;
    if (KIVORaidIoctlInfo(fd.get(), &info) != 0) {
        // The device node can exist with no array behind it; that is an answer, not a failure.
        if (KVLIBCErrGet() == ERR_NO_RECORD)
            return 0;
        KIVO_LOG(LOG_DEBUG, "Failed to ioctl for raid status, errno=0X%X", KVLIBCErrGet());
        return -1;
    }
    r->majorVersion = info.major_version;
    r->minorVersion = info.minor_version;
    r->level = LevelBit(info.level);
    // Only logged at this point, but KIVORaidDecideStatus refuses such a level further down and
    // the call ends in -1.
    if (r->level == 0)
        KIVO_LOG(LOG_DEBUG, "Not supported RAID level: %d", info.level);
    r->raidDisks = info.raid_disks;
    r->activeDisks = info.active_disks;
    r->spareDisks = info.spare_disks;

    if (KIVORaidIoctlSize(fd.get(), &r->ullSize) != 0) {
        KIVO_LOG(LOG_DEBUG, "Failed to ioctl for raid size, errno=0X%X", KVLIBCErrGet());
        return -1;
    }
    // The 32-bit size field cannot hold the members of large version-1 arrays.
    unsigned long long kib = static_cast<unsigned int>(info.size);
    // The sysfs size comes in sectors and is halved to fit the KiB of info.size. Version-0 arrays
    // keep the driver's value.
    if (info.major_version != 0 && (r->ullSize >= 0xFFFFFFFFULL || info.size == 0))
        kib = KIVORaidComponentSizeGet(fd.get()) / 2;
    // RAID 0 and linear arrays report 0 here. For the others KiB become bytes: 1000 gives 1024000.
    r->ullComponentSize = (r->level == RAID_LEVEL_0 || r->level == RAID_LEVEL_LINEAR) ? 0 : kib * 1024;

    if (KIVORaidDiskListGet(szMdPath, &r->pDisks) != 0) {
        KIVO_LOG(LOG_DEBUG, "Failed to get disk list for /dev/md%d, errno=0X%X", num, KVLIBCErrGet());
        return -1;
    }
    if (KIVORaidRebuildStatusGet(fd.get(), &r->sync) != 0) {
        KIVO_LOG(LOG_DEBUG, "Failed to get rebuild status for /dev/md%d, errno=0X%X", num, KVLIBCErrGet());
        return -1;
    }
    int status = 0;
    if (info.level == 10) {
        // Which mirrors lost a member decides, not the count: the driver knows.
        if (KIVORaidIoctlStatus(fd.get(), &status) != 0) {
            KIVO_LOG(LOG_DEBUG, "Failed to get raid status for /dev/md%d, errno=0X%X", num, KVLIBCErrGet());
            return -1;
        }
    } else if (KIVORaidDecideStatus(&info, r->pDisks, &status) != 0) {
        KIVO_LOG(LOG_DEBUG, "Failed to decide raid status for /dev/md%d, errno=0X%X", num, KVLIBCErrGet());
        return -1;
    }
    r->status = status;
    *ppInfo = r.release();
    return 1;
}

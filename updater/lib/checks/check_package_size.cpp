/*
 * Decides whether the device has room to unpack the package. The need, twice the package's size,
 * is compared with the free space of each writable internal volume until one suffices. A device
 * without internal volumes passes.
 */
#include <climits>
#include <cstdio>

#include "internal.h"
#include "progress/progress.h"
#include "kivo_cxx/log.h"
#include "kivo_fs.h"
#include "kivo_volume.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"

namespace {

constexpr const char *kOp = "CheckPackageSize";

// 0 when some internal volume has more than needKB free or there is no
// internal volume at all; -1 otherwise.
int CheckVolumes(long long needKB)
{
    PKVLIBSZLIST pList = KVLIBCSzListAlloc(1024);
    if (!pList)
        return -1;
    // The enumeration gets the address of pList, so the list is read through pList only
    // afterwards.
    FS_PATH_FILTER filter{"/volume", FS_PATH_RW};
    if (KIVOFSPathEnum(&filter, &pList) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to enumerate file system path, errno=%d \n", KVLIBCErrGet());
        KVLIBCSzListFree(pList);
        return -1;
    }
    const int count = pList->nItem;
    int external = 0;
    int result = -1;
    for (int i = 0; i < count && result != 0; ++i) {
        const char *szMount = KVLIBCSzListGet(pList, i);
        VOL_PATH_INFO info{};
        if (!szMount || KIVOVolumePathParse(szMount, &info) != 1 ||
            info.kind != KIVO_VOL_KIND_INTERNAL) {
            ++external;
            continue;
        }
        const unsigned long long availKB = KIVOFSGetFSAvailSize(szMount) / 1024;
        // Free space must exceed the need; an equal amount is not enough. A negative need stands
        // for one too large to express, which no volume meets.
        if (needKB >= 0 && availKB > static_cast<unsigned long long>(needKB))
            result = 0;
    }
    // USB and eSATA disks are not where the new system unpacks its packages.
    if (result != 0 && external == count)
        result = 0;
    if (result != 0) {
        KIVO_LOG(LOG_ERR, "[%s] Find [%d] internal volume, external volume count= [%d]", kOp, count,
                 external);
        char szMsg[160];
        // Rounds up past the need, as the comparison is strict: a 512000 KB package needs 1024000
        // KB, shown as 1001.00 MB.
        const long long mb = (needKB < 0 ? LLONG_MAX / 1024 : needKB / 1024) + 1;
        snprintf(szMsg, sizeof szMsg,
                 "Insufficient capacity for update. Please make sure the volume has at least "
                 "%.2f MB available.",
                 static_cast<double>(mb));
        UPDTSetExtraMessage(szMsg);
    }
    KVLIBCSzListFree(pList);
    return result;
}

}  // namespace

extern "C" int CheckPackageSize(const UPDT_PATCH_VERSION *pVer)
{
    if (!pVer) {
        KIVO_LOG(LOG_ERR, "Bad parameter");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Unpacking needs the package twice: once as it came, once unpacked.
    long long needKB = -1;
    // The builtin stores a wrapped product on overflow, so needKB has to be set back to -1 here.
    if (pVer->packageextractsize < 0 ||
        __builtin_mul_overflow(pVer->packageextractsize, 2LL, &needKB))
        needKB = -1;
    const int result = CheckVolumes(needKB);
    KIVO_LOG(LOG_ERR, "%s, err=%d", kOp, result);
    return result;
}

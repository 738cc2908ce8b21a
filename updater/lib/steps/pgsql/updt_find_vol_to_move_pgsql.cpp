// The internal volume the database directory moves onto.
#include "steps/common/step_log.h"
#include "steps/pgsql/pgsql_steps.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/raii.h"
#include "kivo_fs.h"
#include "kivo_volume.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"

namespace {

using ListOwner = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

}  // namespace

// Returning 0 has two meanings, so the caller must clear szPath beforehand and test it afterwards:
// a filled path is a volume to move to, an empty one means there is no move to make.
extern "C" int UPDTFindVoltoMovePGSQL(char* szPath, int cbPath)
{
    using kivo::updt::pgsql::kSystemDir;
    if (!szPath || cbPath < 1)
        return -1;
    if (kivo::updt::pgsql::DatabaseOnVolume()) {
        UPDT_STEP_LOG(LOG_ERR, "pgsql has already on data volume");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
    }
    struct stat st;
    if (::stat(kSystemDir, &st) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "not found /var/database/pgsql: errno=%m");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
    }
    ListOwner list(KVLIBCSzListAlloc(1024));
    if (!list)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    FS_PATH_FILTER filter = {"/volume", FS_PATH_RW};
    if (KIVOFSPathEnum(&filter, list.addr()) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to enumerate file system path, errno=%d \n", KVLIBCErrGet());
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    // Measured once, before the loop, since every volume is compared with the same size.
    const unsigned long long ullSize = KIVOFSGetFullDirSize(kSystemDir);
    const int count = list.get()->nItem;
    int external = 0;
    bool found = false;
    // The first internal volume with room wins, in the order of the listing; later ones are not
    // compared for more space.
    for (int i = 0; i < count && !found; ++i) {
        const char* szMount = KVLIBCSzListGet(list.get(), i);
        VOL_PATH_INFO vol = {};
        // A path that cannot be parsed is counted with the external volumes, so it is not chosen
        // either.
        if (KIVOVolumePathParse(szMount, &vol) != 1 || vol.kind != KIVO_VOL_KIND_INTERNAL) {
            ++external;
            continue;
        }
        if (KIVOFSGetFSAvailSize(szMount) > ullSize) {
            std::snprintf(szPath, static_cast<size_t>(cbPath), "%s", szMount);
            found = true;
        }
    }
    // Also true for an empty list, where both numbers are 0.
    if (!found && external == count)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
    UPDT_STEP_LOG(LOG_ERR, "[%s] Find [%d] internal volume, external volume count= [%d]", __func__, count,
                  external);
    if (found)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
    // The size of the whole directory in MiB, not the shortfall of a volume. The added 1 keeps the
    // result above 0 even for an empty directory: 10485760 bytes give 11, and 1572864 bytes give
    // 1.5 + 1, cut to 2.
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, static_cast<int>(static_cast<double>(ullSize) / 1048576.0 + 1));
}

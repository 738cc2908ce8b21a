/*
 * Removes a volume group and then its directory under /dev; the directory stays when vgremove
 * fails.
 */
#include "../util/internal.h"
#include "internal.h"
#include "kvlib_exec.h"

extern "C" int KIVOLvmVgRemove(const char *szVGPath, PKVLIBSZLIST pPVList)
{
    using namespace kivo::storage::lvm;
    // The path also goes to rm -rf, so one without the /dev/vg prefix is refused first.
    if (!szVGPath || !kivo::storage::StartsWith(szVGPath, "/dev/vg")) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (KVLIBCExec(kVgremove, "-f", szVGPath, nullptr, nullptr) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to vgremove '%s'", szVGPath);
        return -1;
    }
    if (KVLIBCExec(kRm, "-rf", szVGPath, nullptr, nullptr) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to rm -rf '%s'", szVGPath);
        return -1;
    }
    return 0;
}

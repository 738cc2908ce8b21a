/*
 * Runs lvm pvscan to look for physical volumes on the system's devices; a non-zero status becomes
 * -1.
 */
#include "../util/internal.h"
#include "internal.h"
#include "kvlib_exec.h"

extern "C" int KIVOLvmPvscan(void)
{
    const int st = KVLIBCExec(kivo::storage::lvm::kLvm, "pvscan", nullptr, nullptr, nullptr);
    if (st != 0) {
        KIVO_LOG(LOG_ERR, "Failed to '%s', errno=[%d]", "/sbin/lvm pvscan", st);
        return -1;
    }
    return 0;
}

/*
 * Wipes the LVM label from a physical volume; -ff goes ahead even when the volume still belongs to
 * a group, and -y answers the prompts.
 */
#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/run_tool.h"
#include "kvlib_exec.h"

extern "C" int KIVOLvmPvRemove(const char *szPVPath)
{
    if (!kivo::NotAnOption(szPVPath))
        return -1;
    if (KVLIBCExec(kivo::storage::lvm::kPvremove, "-ff", "-y", szPVPath, nullptr) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to pvremove '%s'", szPVPath);
        return -1;
    }
    return 0;
}

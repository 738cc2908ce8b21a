/*
 * Removes one logical volume, given by its group's path and its own name, by running lvremove; -f
 * keeps the tool from asking for confirmation, and a non-zero status becomes -1.
 */
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kvlib_exec.h"

extern "C" int KIVOLvmLvRemove(const char *szVGPath, const char *szLVName)
{
    if (!szVGPath || !szLVName) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const std::string path = std::string(szVGPath) + "/" + szLVName;
    if (KVLIBCExec(kivo::storage::lvm::kLvremove, "-f", path.c_str(), nullptr, nullptr) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to lvremove %s/%s", szVGPath, szLVName);
        return -1;
    }
    return 0;
}

/*
 * Stops an md array by running mdadm on its path.
 */
#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/run_tool.h"
#include "kvlib_exec.h"

extern "C" int KIVORaidStop(const char *szMdPath)
{
    // mdadm would read an argument with a leading dash as an option.
    if (!kivo::NotAnOption(szMdPath))
        return -1;
    if (KVLIBCExec(kivo::storage::raid::kMdadm, "-S", szMdPath, nullptr, nullptr) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to mdadm stop '%s'", szMdPath);
        return -1;
    }
    return 0;
}

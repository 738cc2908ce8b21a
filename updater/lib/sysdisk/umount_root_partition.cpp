/*
 * Force-unmounts a path through /bin/umount and returns its exit status.
 */
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "sysdisk.h"

extern "C" int UPDTUmountRootPartition(const char *szMount)
{
    // umount would take a leading '-' as an option.
    if (!szMount || !*szMount || *szMount == '-') {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return KVLIBCExec("/bin/umount", "-f", szMount, nullptr, nullptr);
}

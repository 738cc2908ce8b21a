/*
 * Runs one block operation on the disks of a space: it lists the disks, passes them to op with the
 * block, and frees the list on either outcome.
 */
#include "../util/internal.h"
#include "internal.h"
#include "kvlib_error.h"

namespace kivo::storage::spaceblock {

int ForSpaceDisks(const SPACE_INFO* pSpace, const char* what,
                  int (*op)(PKVLIBSZLIST pDisks, const KIVO_BLOCK* pBlock), const KIVO_BLOCK* pBlock)
{
    PKVLIBSZLIST disks = KVLIBCSzListAlloc(128);
    if (!disks) {
        STORAGE_LOG(LOG_ERR, "Failed to alloc space disks, errno=0x%X", KVLIBCErrGet());
        return -1;
    }
    // Stays -1 unless op runs, so a space with no disks is a failure and not an empty success.
    int ret = -1;
    if (KIVOSpaceDiskEnum(pSpace, &disks) <= 0)
        STORAGE_LOG(LOG_ERR, "Failed to enum disks of space '%s'", pSpace->szPath);
    else if ((ret = op(disks, pBlock)) != 0)
        STORAGE_LOG(LOG_ERR, "Failed to %s of space '%s'", what, pSpace->szPath);
    KVLIBCSzListFree(disks);
    return ret;
}

}  // namespace kivo::storage::spaceblock

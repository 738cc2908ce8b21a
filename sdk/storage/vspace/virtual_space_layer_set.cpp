/*
 * Stores a space's layer string in the table under its uuid, or removes the line when no layer is
 * left, and then archives the table. The string is built before the exclusive lock is taken, and
 * the archive step runs after it is released.
 */
#include <cstdlib>
#include <cstring>

#include "../util/internal.h"
#include "kivo_cxx/log.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOVirtualSpaceLayerSet(const char *szUuid, PKVLIBSZHASH pHash)
{
    if (!szUuid || !pHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // An empty hash changes nothing; it does not remove the line.
    if (pHash->nItems == 0)
        return 0;
    char *entry = KIVOVirtualSpaceLayerEntryToStr(pHash);
    if (!entry)
        return -1;
    FILE *lock = nullptr;
    if (KIVOVirtualSpaceLayerLock(VSPACE_LOCK_EX, &lock) != 0) {
        std::free(entry);
        return -1;
    }
    int ret = 0;
    // The count alone would not do: SPACE with HA is also two items, but has a layer to store.
    const bool bare = pHash->nItems == 2 && KVLIBCSzHashGetValue(pHash, SZK_VSPACE_SPACE) &&
                      KVLIBCSzHashGetValue(pHash, SZK_VSPACE_REFERENCE);
    if (bare) {
        // No layer left: the line goes, also when there was none.
        const int r = KVLIBCFileRemoveKey(SZF_VSPACE_LAYER_STATUS, szUuid);
        if (r < 0 && KVLIBCErrGet() != ERR_NOT_FOUND && KVLIBCErrGet() != ERR_OPEN_FAILED &&
            KVLIBCErrGet() != ERR_NO_SUCH_FILE) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "failed to remove key (%s) of %s. ret = %d", szUuid, SZF_VSPACE_LAYER_STATUS, r);
            ret = -1;
        }
    } else if (KVLIBCFileSetKeyValue(SZF_VSPACE_LAYER_STATUS, szUuid, entry, "%s=\"%s\"\n") < 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "failed to set key value (%s/%s) into %s.", szUuid, entry, SZF_VSPACE_LAYER_STATUS);
        ret = -1;
    }
    KIVOVirtualSpaceLayerUnlock(&lock);
    std::free(entry);
    // A failure here returns -1 although the table has already been changed; nothing is rolled
    // back.
    if (ret == 0 && KIVOVirtualSpaceLayerArchive() != 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "failed to archive layer file for space[%s].", szUuid);
        ret = -1;
    }
    return ret;
}

/*
 * Asks OwnDir for the space directory with mode 0755 and turns its answer into 0 or -1.
 */
#include "../util/internal.h"
#include "kivo_space_map.h"

extern "C" int KIVOSpaceTmpFolderCreate(void)
{
    if (!kivo::storage::OwnDir(SZF_SPACE_DIR, 0755)) {
        STORAGE_LOG(LOG_ERR, "Failed to mkdir : /tmp/space , errno=%m");
        return -1;
    }
    return 0;
}

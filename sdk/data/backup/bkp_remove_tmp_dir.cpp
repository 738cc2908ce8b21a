/*
 * Removes the folder and then frees the path string, so the caller must not use szPath afterwards.
 */
#include "internal.h"
#include "kvlib_string.h"

extern "C" int KIVOBkpRemoveTmpDir(char *szPath)
{
    if (!szPath) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    KIVOBkpRemoveDir(szPath);
    KVLIBCStrFree(szPath);
    return 0;
}

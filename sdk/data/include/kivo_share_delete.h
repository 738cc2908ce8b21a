/* Deleting several shares at once, with a result per share. */
#ifndef KIVO_SHARE_DELETE_H
#define KIVO_SHARE_DELETE_H

#include "kivo_share.h"
#include "kvlib_mresult.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Mount points below the share that could not be removed. */
#define ERR_SHARE_MOUNT_POINTS 0x2C00

/* Removes the named shares from the cache and smb.conf (rewritten once).
 * bCleanData 1 puts each folder into its volume's "@tmp" for one removal
 * in the background; any other value keeps the data where it is.
 * *ppMResult is resized to nItems (and may move): 0x2A00 not done, 0
 * deleted, or the item's error code. 0 when at least one share was deleted
 * and no follow-up failed, else -1. */
int KIVOShareDelete(char **ppNames, int nItems, int bCleanData, PKVLIBMRESULT *ppMResult);

#ifdef __cplusplus
}
#endif
#endif

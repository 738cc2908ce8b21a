/* One result per item for operations on several users or shares at once. */
#ifndef KVLIB_MRESULT_H
#define KVLIB_MRESULT_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * One heap block of cbAlloc bytes; n items need 4 x n + 16 bytes (the header,
 * the items and one spare word). The first block has 80 bytes (16 items).
 */
typedef struct _tag_KVLIBMRESULT {
    int nItems;           /* number of items */
    unsigned int cbAlloc; /* allocated size of the block in bytes */
    int pluginError;      /* 1 when a plug-in step failed */
    int coreError[];      /* error code of each item, 0 for success */
} KVLIBMRESULT, *PKVLIBMRESULT;

#define KVLIB_MRESULT_INIT_SIZE 80

PKVLIBMRESULT KVLIBCMResultAlloc(void);
void KVLIBCMResultFree(PKVLIBMRESULT pMResult);
/*
 * Prepares the record for nItems items, all set to value, pluginError 0.
 * Returns the record, which may have moved; NULL when pMResult is NULL or the
 * block cannot grow to the size needed (the old block is then freed).
 */
PKVLIBMRESULT KVLIBCMResultInit(PKVLIBMRESULT pMResult, unsigned int nItems, int value);
/*
 * Reallocates the block to (cb rounded down to a multiple of 8) + 8 bytes.
 * NULL on failure; the old block is then freed (unless pMResult was NULL).
 */
PKVLIBMRESULT KVLIBCMResultExpand(PKVLIBMRESULT pMResult, unsigned int cb);
int KVLIBCMResultSetCoreError(PKVLIBMRESULT pMResult, unsigned int idx, int err);
/* &coreError[0], or NULL when the record has no items. */
int *KVLIBCMResultCoreErrorsGet(PKVLIBMRESULT pMResult);
int KVLIBCMResultSetPluginError(PKVLIBMRESULT pMResult);
/* 1 when there is at least one item and every item succeeded. */
int KVLIBCMResultCoreSuccess(PKVLIBMRESULT pMResult);
/* 1 unless a plug-in step failed; 0 for NULL. */
int KVLIBCMResultPluginSuccess(PKVLIBMRESULT pMResult);

#ifdef __cplusplus
}
#endif
#endif

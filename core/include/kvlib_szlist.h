/* Growable string list: one heap block holding a header, the item slots and
 * the copied strings.
 *
 * Layout of the block (identical on every host, 32-bit fields in host byte
 * order). Every "p" field and every item slot holds a 32-bit offset from the
 * start of the block, never a machine pointer, so the block can be copied,
 * re-packed on growth and stored byte for byte as a database record without
 * converting anything:
 *
 *   offset  size        field
 *   0       4           cbAlloc    size of the whole block, at least 512
 *   4       4           nItem      item slots in use
 *   8       4           cbFree     bytes between the end of the slots and pStrTop
 *   12      4           sortMode   0 unsorted, 1 byte order, 0x10 collation order
 *   16      4           pStrTop    offset of the lowest byte of the string area
 *   20      4           pEmpty     offset of the last byte, always NUL (cbAlloc - 1)
 *   24      4 x nItem   item[]     offset of each item's string; holes hold pEmpty
 *   ...     cbFree      free gap
 *   pStrTop ..cbAlloc   strings, NUL-terminated, packed downward from the end
 *
 * Invariant: cbFree = cbAlloc - KVLIBSZLIST_HEADER_SIZE
 *                     - KVLIBSZLIST_SLOT_SIZE x nItem - (cbAlloc - pStrTop).
 * Inserting s at idx needs strlen(s) + 1 + KVLIBSZLIST_SLOT_SIZE bytes, plus
 * one slot for every hole when idx is beyond nItem.
 *
 * Operations that may grow the block take the address of the caller's pointer
 * and store the new block there; pointers into the old block are then stale.
 */
#ifndef KVLIB_SZLIST_H
#define KVLIB_SZLIST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KVLIBSZLIST_MIN_SIZE    512
#define KVLIBSZLIST_HEADER_SIZE 24
#define KVLIBSZLIST_SLOT_SIZE   4

#define KVLIBSZLIST_UNSORTED    0
#define KVLIBSZLIST_SORT_STR    0x01   /* strcmp order */
#define KVLIBSZLIST_SORT_CASE   0x10   /* KVLIBCUnicodeUTF8StrCaseCmp order */

/* KVLIBCSzListOr: build a new list instead of merging into the destination. */
#define KVLIBSZLIST_OR_NEW      0x1000

typedef struct _tag_KVLIBSZLIST {
    int32_t cbAlloc;
    int32_t nItem;
    int32_t cbFree;
    int32_t sortMode;
    uint32_t pStrTop;
    uint32_t pEmpty;
    uint32_t item[];
} KVLIBSZLIST, *PKVLIBSZLIST;

/* The string of item i, for readers that walk the slots themselves. */
#define KVLIBSZLIST_STR(pList, off) ((char *)(pList) + (off))
#define KVLIBSZLIST_ITEM(pList, i) KVLIBSZLIST_STR((pList), (pList)->item[(i)])

PKVLIBSZLIST KVLIBCSzListAlloc(int cb);
void KVLIBCSzListFree(PKVLIBSZLIST pList);

int KVLIBCSzListInsert(PKVLIBSZLIST *ppList, int idx, const char *sz);
int KVLIBCSzListPush(PKVLIBSZLIST *ppList, const char *sz);
int KVLIBCSzListUnshift(PKVLIBSZLIST *ppList, const char *sz);
const char *KVLIBCSzListGet(PKVLIBSZLIST pList, int idx);
int KVLIBCSzListSet(PKVLIBSZLIST *ppList, int idx, const char *sz);

char *KVLIBCSzListRemove(PKVLIBSZLIST pList, int idx);
char *KVLIBCSzListShift(PKVLIBSZLIST pList);
char *KVLIBCSzListPop(PKVLIBSZLIST pList);
void KVLIBCSzListRemoveAll(PKVLIBSZLIST pList);

int KVLIBCSzListFind(PKVLIBSZLIST pList, const char *sz);
int KVLIBCSzListCaseFind(PKVLIBSZLIST pList, const char *sz);
void KVLIBCSzListSort(PKVLIBSZLIST pList, int flags);

PKVLIBSZLIST KVLIBCSzListOr(PKVLIBSZLIST *ppDst, PKVLIBSZLIST pSrc, int flags);
/* Doubles the block; frees the old one on success, keeps it on failure. */
PKVLIBSZLIST KVLIBCSzListExpand(PKVLIBSZLIST pList);

#ifdef __cplusplus
}
#endif
#endif

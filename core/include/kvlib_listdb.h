/*
 * String lists stored as single records of a B-tree database. The key is a
 * name upper-cased in UTF-8 with its NUL, by default prefixed with "#" so that
 * the record is unique and skipped by meta-skipping cursor walks. The value is
 * the list block byte for byte (kvlib_szlist.h): cbAlloc bytes whose "p" fields
 * and item slots are 32-bit offsets from the start of the record, in the byte
 * order of the host that wrote it.
 *
 * A record is checked before any of it is used: its cbAlloc must equal its
 * length and be at least 512, pEmpty must be cbAlloc - 1 and that byte NUL, the
 * slots must fit below pStrTop with cbFree matching the gap, sortMode must be a
 * known mode and every slot must point into the string area.
 */
#ifndef KVLIB_LISTDB_H
#define KVLIB_LISTDB_H

#include <stdint.h>

#include "kvlib_bdb.h"
#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _tag_KVLIBSZLISTDB {
    int32_t cbAlloc;  /* length of the record, at least 512 */
    int32_t nItem;
    int32_t cbFree;
    int32_t sortMode; /* 0, 1 or 0x10 */
    uint32_t pStrTop; /* offset of the lowest byte of the string area */
    uint32_t pEmpty;  /* offset of the last byte: cbAlloc - 1 */
    uint32_t item[];  /* offset of each item's string; holes hold pEmpty */
} KVLIBSZLISTDB, *PKVLIBSZLISTDB;

/* A heap copy of the first cb bytes of the list block (callers pass cbAlloc). */
void *KVLIBCListDBPack(PKVLIBSZLIST pList, int cb);
/* A new list from a record; NULL with ERR_BAD_FORMAT for a damaged record. */
PKVLIBSZLIST KVLIBCListDBUnpack(const void *pData, int cbData);
/* The list stored for szName (any letter case); bHashKey selects the "#" key. */
PKVLIBSZLIST KVLIBCListDBGet1(PKVLIBBDB pDb, const char *szName, int bHashKey);
PKVLIBSZLIST KVLIBCListDBGet(PKVLIBBDB pDb, const char *szName);
int KVLIBCListDBSet1(PKVLIBBDB pDb, const char *szName, PKVLIBSZLIST pList, int bHashKey);
int KVLIBCListDBSet(PKVLIBBDB pDb, const char *szName, PKVLIBSZLIST pList);

#ifdef __cplusplus
}
#endif
#endif

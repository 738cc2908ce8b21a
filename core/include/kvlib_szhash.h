/* String hash: string keys to string values in one heap block, open
 * addressing with linear probing and tombstones.
 *
 * Layout of the block (identical on every host, 32-bit fields in host byte
 * order; "p" fields and slot entries are 32-bit offsets from the start of
 * the block, 0 standing for none):
 *
 *   offset            size           field
 *   0                 4              cbStr      size of the string area
 *   4                 4              cbStrFree  unused bytes of the string area
 *   8                 4              nBuckets   slots: 31, then 4n - 5 (119, 471, 1879 ...)
 *   12                4              nItems     live pairs
 *   16                4              pNextStr   offset of the next free byte of the area
 *   20                8 x nBuckets   slots[]    {key, value}: empty {0,0}, live {k,v},
 *                                               tombstone {0,v}
 *   20 + 8 x nBuckets cbStr          string area, keys and values filled upward
 *
 * The home slot of a key is the sum of its bytes read as big-endian 32-bit
 * words (a short last group padded with zero bytes on the right), modulo
 * nBuckets, so the slot order is the same on every host. Enumeration and
 * the file writers follow slot order.
 *
 * Operations that may rebuild the block take the address of the caller's
 * pointer and store the new block there.
 */
#ifndef KVLIB_SZHASH_H
#define KVLIB_SZHASH_H

#include <stdint.h>

#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KVLIBSZHASH_HEADER_SIZE   20
#define KVLIBSZHASH_SLOT_SIZE     8
#define KVLIBSZHASH_FIRST_BUCKETS 31
#define KVLIBSZHASH_MIN_STR       512

typedef struct _tag_KVLIBSZHASHSLOT {
    uint32_t key;
    uint32_t value;
} KVLIBSZHASHSLOT, *PKVLIBSZHASHSLOT;

typedef struct _tag_KVLIBSZHASH {
    int32_t cbStr;
    int32_t cbStrFree;
    int32_t nBuckets;
    int32_t nItems;
    uint32_t pNextStr;
    KVLIBSZHASHSLOT slots[];
} KVLIBSZHASH, *PKVLIBSZHASH;

/* Key and value of slot i, NULL where the slot holds none; for callers that
 * walk the table in slot order. */
#define KVLIBSZHASH_STR(pHash, off) ((off) ? (const char *)(pHash) + (off) : (const char *)0)
#define KVLIBSZHASH_KEY(pHash, i) KVLIBSZHASH_STR((pHash), (pHash)->slots[(i)].key)
#define KVLIBSZHASH_VALUE(pHash, i) KVLIBSZHASH_STR((pHash), (pHash)->slots[(i)].value)

PKVLIBSZHASH KVLIBCSzHashAlloc(int cbStr);
PKVLIBSZHASH KVLIBCSzHashAllocator(int nBuckets, int cbStr);
void KVLIBCSzHashFree(PKVLIBSZHASH pHash);

const char *KVLIBCSzHashGetValue(PKVLIBSZHASH pHash, const char *szKey);
int KVLIBCSzHashSetValue(PKVLIBSZHASH *ppHash, const char *szKey, const char *szValue);
const char *KVLIBCSzHashRemoveKey(PKVLIBSZHASH pHash, const char *szKey);
void KVLIBCSzHashRemoveAll(PKVLIBSZHASH pHash);
int KVLIBCSzHashEnumKey(PKVLIBSZHASH pHash, PKVLIBSZLIST *ppList);

#ifdef __cplusplus
}
#endif
#endif

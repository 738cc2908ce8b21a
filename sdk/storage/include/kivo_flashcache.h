/* The flash-cache library "/lib/libkivoflashcache.so", opened at run time:
 * the records passed to it and its calls. The library owns the records it
 * hands out (configuration sets, statistics) and frees them itself.
 * Pointers are 4 bytes on the board: the byte counts below are its. */
#ifndef KIVO_FLASHCACHE_H
#define KIVO_FLASHCACHE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_FLASHCACHE_LIBRARY "/lib/libkivoflashcache.so"
#define FLASHCACHE_BLOCK_SIZE  4096ULL

/* Query kinds. */
#define FLASHCACHE_QUERY_UUID      2  /* szPath: a space uuid */
#define FLASHCACHE_QUERY_REFERENCE 5  /* szReference: a reference path */
#define FLASHCACHE_QUERY_DEVICE    6  /* szPath: a device or space path */

/* 16 bytes on the board. */
typedef struct _tag_FLASHCACHE_QUERY {
    int32_t kind;
    int32_t reserved[2];
    const char *szPath;
} FLASHCACHE_QUERY, *PFLASHCACHE_QUERY;

/* 20 bytes on the board: a query with its fifth word. */
typedef struct _tag_FLASHCACHE_QUERY_REF {
    FLASHCACHE_QUERY query;
    const char *szReference;
} FLASHCACHE_QUERY_REF, *PFLASHCACHE_QUERY_REF;

/* Cache parameters, only ever copied. */
typedef struct _tag_FLASHCACHE_PARAMS {
    unsigned char bytes[16];
} FLASHCACHE_PARAMS;

/* 40 bytes on the board. */
typedef struct _tag_FLASHCACHE_CREATE_REQ {
    const char *szCacheDev;    /* the SSD-cache space's device */
    const char *szBackingDev;
    uint64_t ullReserved;
    uint64_t ullMaxCacheKB;
    FLASHCACHE_PARAMS params;
} FLASHCACHE_CREATE_REQ, *PFLASHCACHE_CREATE_REQ;

/* 16 bytes: bytes 8 to 15 the RAM the cache needs. */
typedef struct _tag_FLASHCACHE_RAM_NEED {
    uint64_t ullReserved;
    uint64_t ullRamBytes;
} FLASHCACHE_RAM_NEED, *PFLASHCACHE_RAM_NEED;

/* A stored configuration; a set is a chain. Strings are heap strings of the
 * set: a caller that replaces one frees the old one. */
typedef struct _tag_FLASHCACHE_CONFIG {
    char *szSSDUuid;       /* the SSD-cache space */
    char *szCacheDev;
    char *szSpaceUuid;     /* the cached space */
    char *szBackingDev;
    char *szReference;     /* the cached space's reference */
    FLASHCACHE_PARAMS params;
    struct _tag_FLASHCACHE_CONFIG *pNext;
} FLASHCACHE_CONFIG, *PFLASHCACHE_CONFIG;

typedef struct _tag_FLASHCACHE_STAT {
    char *szSSDSpacePath;  /* the SSD-cache space that serves the cache */
} FLASHCACHE_STAT, *PFLASHCACHE_STAT;

#if UINTPTR_MAX == 0xFFFFFFFFu && !defined(__cplusplus)
_Static_assert(sizeof(FLASHCACHE_QUERY) == 16, "query");
_Static_assert(sizeof(FLASHCACHE_QUERY_REF) == 20, "query with a reference");
_Static_assert(sizeof(FLASHCACHE_CREATE_REQ) == 40, "create request");
#endif
#if UINTPTR_MAX == 0xFFFFFFFFu && defined(__cplusplus)
static_assert(sizeof(FLASHCACHE_QUERY) == 16, "query");
static_assert(sizeof(FLASHCACHE_QUERY_REF) == 20, "query with a reference");
static_assert(sizeof(FLASHCACHE_CREATE_REQ) == 40, "create request");
#endif

/* The library's calls (looked up by name, never linked). Results below 0
 * are failures. */
int KIVOFlashCacheRamNeedGet(uint64_t ullCacheBytes, uint64_t ullBlockSize, int reserved, PFLASHCACHE_RAM_NEED pNeed);
int KIVOFlashCacheCountByMemSize(uint64_t ullRamBytes, uint64_t ullBlockSize, int reserved, uint64_t *pullCacheBytes);
int KIVOFlashCacheCreate(const FLASHCACHE_CREATE_REQ *pReq, char *szDev, int cbDev);
int KIVOFlashCacheConfigSet(const FLASHCACHE_CONFIG *pConfig);
int KIVOFlashCacheConfigGet(void *pReserved, PFLASHCACHE_CONFIG *ppSet);
void KIVOFlashCacheConfigFree(PFLASHCACHE_CONFIG pSet);
/* 1 when a configuration of the set matches. */
int KIVOFlashCacheConfSearch(const FLASHCACHE_QUERY *pQuery, PFLASHCACHE_CONFIG pSet, PFLASHCACHE_CONFIG *ppFound);
int KIVOFlashCacheConfigDelete(const FLASHCACHE_QUERY *pQuery);
/* Above 0 when a cache matches, 0 when none. */
int KIVOFlashCacheStatGet(const FLASHCACHE_QUERY *pQuery, PFLASHCACHE_STAT *ppStat);
void KIVOFlashCacheStatFree(PFLASHCACHE_STAT *ppStat);
int KIVOFlashCacheDelete(const char *szDev, PFLASHCACHE_STAT pStat);

#ifdef __cplusplus
}
#endif
#endif

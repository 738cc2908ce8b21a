/*
 * Small B-tree database files (the 1.85 dbopen interface, B-tree only).
 * Keys are stored plain, values scrambled with the database table set of
 * kvlib_crypt.h. Keys beginning with "#" are marked records: storing one
 * replaces every record of that key, and cursor walks may skip them.
 */
#ifndef KVLIB_BDB_H
#define KVLIB_BDB_H

#include <stddef.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

struct __db; /* DB of <db_185.h> */

/* Cursor moves (KVLIBBDB.cursorType). */
#define KVLIBBDB_CURSOR_AT      1 /* at the given key, or the next greater one */
#define KVLIBBDB_CURSOR_FIRST   2
#define KVLIBBDB_CURSOR_LAST    3
#define KVLIBBDB_CURSOR_NEXT    4
#define KVLIBBDB_CURSOR_PREV    5

#define SZK_BDB_SYNC_TIME       "#KIVO@SYNC@TIME"      /* 15-byte key, no NUL */
#define SZK_BDB_FILE_SYNC_TIME  "#KIVO@SYNC@TIME@%s"   /* key with its NUL */
#define SZK_BDB_DEPRECATED      "#KIVO@DEPRECATED"     /* 17-byte key, NUL included */
/* Longest file name whose sync-time key (with its NUL) fits 256 bytes. */
#define KVLIBBDB_FILE_NAME_MAX  239

typedef struct _tag_KVLIBBDB {
    struct __db *db; /* the open database */
    int cursorType;  /* KVLIBBDB_CURSOR_*; NEXT after opening */
    int changed;     /* records changed since the pages were last written out */
} KVLIBBDB, *PKVLIBBDB;

/*
 * Opens or creates a B-tree file with the open(2) flags openFlags (a new file
 * gets mode 0600: the caches hold account data). dupFlag 1 allows several
 * records per key. NULL on failure: ERR_NO_SUCH_FILE, ERR_PERMISSION_DENIED,
 * ERR_NO_SPACE, ERR_OPEN_FAILED, or ERR_DB_FORMAT for a file that is not such
 * a database, or a tree without duplicates opened with dupFlag 1 (the file is
 * removed so that the caller can create a fresh one).
 */
PKVLIBBDB KVLIBCBdbOpen(const char *szFile, int openFlags, int dupFlag);
/* Closes (and flushes) the database and frees the handle; -1 when closing failed. */
int KVLIBCBdbClose(PKVLIBBDB pDb);
/* Writes the cached pages out, the handle staying open; -1 when that failed. */
int KVLIBCBdbSync(PKVLIBBDB pDb);

/*
 * Value buffers are pairs (void **ppData, size_t *pcbData): *ppData NULL, or a
 * buffer of an earlier read with the length that read stored; grown as
 * needed, freed with KVLIBCBdbFree. On success *pcbData is the value length.
 */
int KVLIBCBdbGet(PKVLIBBDB pDb, const void *pKey, size_t cbKey, void **ppData, size_t *pcbData);
int KVLIBCBdbSet(PKVLIBBDB pDb, const void *pKey, size_t cbKey, const void *pData, size_t cbData);
/* Deletes every record of the key; ERR_NOT_FOUND when there is none. */
int KVLIBCBdbDelete(PKVLIBBDB pDb, const void *pKey, size_t cbKey);
/* Deletes the one record of the key whose (decoded) value is pData, leaving the
 * key's other records of a duplicate-key file; ERR_NOT_FOUND when none matches. */
int KVLIBCBdbDeletePair(PKVLIBBDB pDb, const void *pKey, size_t cbKey, const void *pData, size_t cbData);
int KVLIBCBdbCursorSetType(PKVLIBBDB pDb, int type);
/*
 * Reads one record as cursorType says (with KVLIBBDB_CURSOR_AT at the key in
 * the *ppKey, *pcbKey pair). With bSkipMeta 1 marked records are passed over and a FIRST
 * or LAST walk goes on as NEXT or PREV. ERR_DB_CURSOR_END after the last record.
 */
int KVLIBCBdbCursorGet(PKVLIBBDB pDb, int bSkipMeta, void **ppKey, size_t *pcbKey, void **ppData,
                       size_t *pcbData);
void KVLIBCBdbFree(void *p);

/*
 * Sync times are stored as 4-byte values and compared as such. A file changed
 * in place holds no sync time on disk from its first changed record until a
 * new one is set, which first writes the changed records out: a process
 * killed at any moment leaves no file whose time vouches for pages it lacks.
 */
int KVLIBCBdbConfSyncTimeSet(PKVLIBBDB pDb, time_t t);
/* *ppData (NULL on entry) receives a buffer whose first 4 bytes are the time; free it with KVLIBCBdbFree. */
int KVLIBCBdbConfSyncTimeGet(PKVLIBBDB pDb, void **ppData);
/* 1 when the stored build time differs from t, 0 when equal, -1 when it cannot be read. */
int KVLIBCBdbIsNeedToRebuild(PKVLIBBDB pDb, time_t t);
int KVLIBCBdbFileSyncTimeSet(PKVLIBBDB pDb, const char *szFileName);
int KVLIBCBdbFileSyncTimeGet(PKVLIBBDB pDb, const char *szFileName, time_t *ptimeSync);
/* 1 when no time is stored or the file's mtime differs by more than tolerance seconds; -1 for NULL. */
int KVLIBCBdbFileIsChanged(PKVLIBBDB pDb, const char *szFileName, int tolerance);
int KVLIBCBdbDeprecatedSet(PKVLIBBDB pDb, int value);
/* The stored value, or -1 when absent or unreadable. */
int KVLIBCBdbDeprecatedGet(PKVLIBBDB pDb);

#ifdef __cplusplus
}
#endif
#endif

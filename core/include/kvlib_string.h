/* String utilities: trimming, splitting into string lists, colon escaping,
 * printf into heap strings, joining, replacing, and the growing allocators.
 * Lists are passed by the address of the caller's pointer (a push may move
 * the block) and must already be allocated. */
#ifndef KVLIB_STRING_H
#define KVLIB_STRING_H

#include <stdarg.h>
#include <stddef.h>

#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KVLIBSTR_FIRST_ALLOC 256  /* first buffer of KVLIBCStrGet and KVLIBCStrSet */

/* Trimming and splitting. */
int KVLIBCStrTrimSpace(char *szIn, char *szOut);
int KVLIBCStrSep(const char *szIn, const char *szDelim, PKVLIBSZLIST *ppList);
int KVLIBCStrTok(const char *szIn, const char *szDelim, PKVLIBSZLIST *ppList);
char *KVLIBCStrSepNonEmpty(char **ppCursor, const char *szDelim);
int KVLIBCStrSepPair(const char *szIn, PKVLIBSZLIST *ppList);

/* Case and escaping. */
char *KVLIBCStrCaseLower(const char *szIn, int iReserved, char *szOut, size_t cbOut);
int KVLIBCStrEncodeColon(const char *szIn, char *szOut, int cbOut);
int KVLIBCStrDecodeColon(const char *szIn, char *szOut, int cbOut);

/* Formatting into heap strings. */
char *KVLIBCStrGet(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *KVLIBCStrSet(char *pBuf, size_t *pcbAlloc, int *pcbOut, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* One attempt: 0 done, 1 grown (format again with a fresh va_list), -1 failed. */
int KVLIBCStrVFormat(char **pszNew, size_t *pcbAlloc, int *pcbOut, const char *format, va_list args);
void KVLIBCStrFree(char *sz);

/* Joining and replacing. */
int KVLIBStrJoin(char **ppValues, int count, const char *szSep, char **ppBuf, int *pcbBuf);
int KVLIBCStrReplace(char *szSrc, const char *szFind, const char *szRepl, char *szDst, int cb);
int KVLIBCStrRemove(char *szSrc, const char *szFind, char *szDst, int cb);

/* Allocation. reallocf frees the old block when growing fails. */
void *reallocf(void *p, size_t cb);
int KVLIBCCheckAndRealloc(void **ppData, size_t *pcbAlloc, size_t cbNeed);

#ifdef __cplusplus
}
#endif
#endif

/* Extended attributes and Mac side data of files on the shares: the stream
 * file holding all attributes of a file, the "@eaDir" side store beside the
 * files, "._" companions on FAT and NTFS volumes, and the conversion of the
 * old per-file layout. */
#ifndef KIVO_EA_H
#define KIVO_EA_H

#include <stdint.h>

#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZ_EA_DIR            "@eaDir"
#define SZ_EA_KIND_STREAM    "KivoEAStream"
#define SZ_EA_KIND_RESOURCE  "KivoResource"
#define SZ_EA_OLD_RESOURCE   "KIVO:Resource"

#define ERR_PATH_TOO_LONG    0xC300

/* ---- stream file ---------------------------------------------------------- */

#define KIVO_EAS_HEADER_SIZE 120
#define KIVO_EAS_NAME_MAX    254     /* bytes, without the NUL */

/* Lock modes. */
#define KIVO_EAS_LOCK_READ   0
#define KIVO_EAS_LOCK_WRITE  1
#define KIVO_EAS_LOCK_NONE   2

/* KIVOEASWrite flags. */
#define KIVO_EAS_REPLACE     1   /* an existing attribute may be changed */
#define KIVO_EAS_NO_CREATE   2   /* a missing attribute is not created */

typedef struct _tag_KIVOEASENTRY {
    uint32_t dataOffset;   /* absolute offset of the value in the file */
    uint32_t dataLength;
    uint16_t flags;        /* carried along, never interpreted */
    uint8_t nameLength;    /* with the NUL */
    char *szName;
} KIVOEASENTRY, *PKIVOEASENTRY;

typedef struct _tag_KIVOEAS {
    unsigned char header[KIVO_EAS_HEADER_SIZE]; /* big-endian, as in the file */
    PKIVOEASENTRY pEntries;
    int capacity;          /* allocated slots */
    int fd;                /* the caller's; never closed here */
    int lockMode;          /* KIVO_EAS_LOCK_* held */
} KIVOEAS, *PKIVOEAS;

/* Opens a stream on fd under the lock asked; an empty file gets a new header,
 * any other must be a sound stream file (0x4000 otherwise). NULL on failure. */
PKIVOEAS KIVOEASOpen(int fd, int lockMode);
int KIVOEASClose(PKIVOEAS pEas);
int KIVOEASLockSet(PKIVOEAS pEas, int mode);
/* cbData, or -1 (errno EEXIST or ENOENT for the flag refusals). */
int KIVOEASWrite(PKIVOEAS pEas, const char *szName, const void *pData, uint32_t cbData, uint32_t offset,
                 int flags);
int KIVOEASWriteHeader(PKIVOEAS pEas);
int KIVOEASSearch(PKIVOEAS pEas, const char *szName);
int KIVOEASUpdateEntry(PKIVOEAS pEas, int index, void *pBuf, uint32_t cbBuf, int bRemove);
int KIVOEASAllocEntry(PKIVOEAS pEas, int n);
int KIVOEASFlush(PKIVOEAS pEas);

#ifdef __cplusplus
}
#endif
#endif

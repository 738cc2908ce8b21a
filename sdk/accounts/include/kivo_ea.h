/* Extended attributes and Mac side data of files on the shares: the stream
 * file holding all attributes of a file, the "@eaDir" side store beside the
 * files, "._" companions on FAT and NTFS volumes, and the conversion of the
 * old per-file layout. */
#ifndef KIVO_EA_H
#define KIVO_EA_H

#include <stdint.h>

#include "kivo_sdk_error.h"
#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZ_EA_DIR            "@eaDir"
#define SZ_EA_KIND_STREAM    "KivoEAStream"
#define SZ_EA_KIND_RESOURCE  "KivoResource"
#define SZ_EA_OLD_RESOURCE   "KIVO:Resource"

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

/* ---- side store ----------------------------------------------------------- */

#define KIVO_EA_SHORT_NAME 242   /* longest base name of a side file */

/* File-system kinds with "._" companions (KIVOGetFSType). */
#define KIVO_EA_FS_FAT  1
#define KIVO_EA_FS_NTFS 4

/* pIndexFlags of remove and rename: [0] the file-index queue, [1] the media
 * indexer; NULL tells both. */

/* Side-file path: type 1 the current layout ("@eaDir/<base>@<kind>", base
 * shortened), type 0 the old per-file layout ("@eaDir/<base>/<kind>"). */
int EAPath(int type, const char *szPath, const char *szKind, char *szOut, int cbOut);
/* "<dir>/@eaDir" (bFlat 1) or "<dir>/@eaDir/<base>" (bFlat 0). */
int EADirPath(int bFlat, const char *szPath, char *szOut, int cbOut);
void EAIShortenName(char *szPath);
int KIVOEAIsHiddenDir(const char *szNameOrPath);
int KIVOEAIsHiddenName(const char *szName);
int KIVOEAHiddenDirListAdd(PKVLIBSZLIST *ppList);
int KIVOEAMkdir(int bParentToo, const char *szDir);
int KIVOEARemove(const char *szPath, int fsType, const int *pIndexFlags);
int KIVOEARemoveKeepResource(const char *szPath, int fsType);
int KIVOEARename(const char *szOldPath, const char *szNewPath, int fsType, const int *pIndexFlags);
int EARemoveEADir(const char *szSideFilePath);
void EAISetArchive(const char *szPath);

/* ---- "._" companions ----------------------------------------------------- */

/* Copy modes of EACopyAdouble. */
#define KIVO_EA_AD_TO_COMPANION 0   /* convert to the two-entry layout, check the name */
#define KIVO_EA_AD_TO_RESOURCE  1   /* into a native resource side file */
#define KIVO_EA_AD_COPY         2
#define KIVO_EA_AD_COPY_CHECKED 3

int EAADPath(const char *szPath, char *szOut, int cbOut);
/* 0 a companion; -1 bad argument, -2 no "._" name, -3 not AppleDouble,
 * -4 its main file is gone. */
int KIVOEACheckADFile(const char *szPath);
/* 0 or a negative copy code. */
int EACopyAdouble(const char *szSrc, const char *szDst, int mode);
int EACopyAdoubleV1(const char *szSrc, const char *szDst, int mode);
int EACopyAdoubleV2(const char *szSrc, const char *szDst, int mode);

/* ---- old layout ------------------------------------------------------------ */

/* -1 error, 0 converted, 1 already in the current layout, 2 nothing there. */
int KIVOEAUpgrade(const char *szPath, const char *szKind);
int EAIUpgradeResource(const char *szPath);
int EAIUpgradeStream(const char *szPath);
int EAIUpgradeAttr(const char *szPath, const char *szName);
int EAIApplyFinderFlags(const char *szPath, const char *szResourceFile);

#ifdef __cplusplus
}
#endif
#endif

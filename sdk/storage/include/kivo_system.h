/* Platform facts: byte order and maximum alignment of a system, the board's
 * platform name, the system-migration patch files, memory figures. */
#ifndef KIVO_SYSTEM_H
#define KIVO_SYSTEM_H

#ifdef __cplusplus
extern "C" {
#endif

#define KIVO_ENDIAN_BIG 1
#define KIVO_ENDIAN_LITTLE 2

#define KIVO_PATCH_FILE_SLOT 64
#define KIVO_PATCH_FILE_COUNT 4

typedef struct _tag_SYSTEM_MEM_INFO {
    unsigned long ulTotal;  /* KiB */
    unsigned long ulFree;
    unsigned long ulBuffer;
    unsigned long ulCached;
} SYSTEM_MEM_INFO, *PSYSTEM_MEM_INFO;

/* Byte order of the system under szRoot (NULL: the running one) or of the
 * platform szPlatform: KIVO_ENDIAN_BIG, KIVO_ENDIAN_LITTLE or -1. */
int KIVOSystemEndianGet(const char *szRoot, const char *szPlatform);
int KIVOSystemMaxAlignGet(const char *szRoot, const char *szPlatform);
int KIVOSystemPlatformGet(const char *szFile, char *szBuf, int cbBuf);
int KIVOSystemPatchFileGet(char *szBuf, int cbBuf, int *pCount);
int KIVOSystemMemInfoGet(PSYSTEM_MEM_INFO pInfo);

#ifdef __cplusplus
}
#endif
#endif

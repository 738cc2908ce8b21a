/* Side data following a file that the library copies or moves: stream and
 * resource side files between native volumes, "._" companions between FAT
 * and NTFS volumes, and conversions between the two. */
#ifndef KIVO_EACOPY_H
#define KIVO_EACOPY_H

#ifdef __cplusplus
extern "C" {
#endif

/* 0 or -1; a call that ends at the old per-file folder answers what the last
 * upgrade of a native copy answered. A fs type of -1 is detected. */
int KIVOEACopy(const char *szSrc, const char *szDst, int bMove, int bCopyOldDir, int srcFsType, int dstFsType,
               int bFileIndex, int bMediaIndex);
int EAIPrepareDir(int bFlat, const char *szDst, char *szOut, int cbOut);
void EAIRemoveSrcStream(const char *szSrc, int bAlsoOldDir);

#ifdef __cplusplus
}
#endif
#endif

/* Copying and moving files and trees between volumes. */
#ifndef KIVO_COPY_H
#define KIVO_COPY_H

#ifdef __cplusplus
extern "C" {
#endif

/* The path with the characters a FAT volume cannot hold in its last
 * component (LF, CR, '"', '*', ':', '<', '>', '?', '\', '|') replaced by
 * '-'. 0, or -1 (0x0D00 for NULL, cb <= 0, "/" or a relative path). */
int KIVOStrReplaceFatReservedChar(const char *szAbsPath, char *szOut, int cbOut);

#ifdef __cplusplus
}
#endif
#endif

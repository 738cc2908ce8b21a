/* Copying and moving files and trees between volumes: owners, times,
 * creation time, DOS attributes, ACLs and side files follow the data. */
#ifndef KIVO_COPY_H
#define KIVO_COPY_H

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KIVO_COPY_ACL_TOOL "/usr/kivo/bin/kivoacltool"
#define KIVO_COPY_DEFAULT_UID 1024
#define KIVO_COPY_DEFAULT_GID 100

/* Options of a copy or move; NULL everywhere means all fields 0. */
typedef struct _tag_KIVOCOPYOPTION {
    int blOverwrite;         /* an existing destination file is overwritten */
    int blMove;              /* rename when possible, else copy and remove the source */
    int blAbortOnError;      /* a failing entry ends a tree copy (else it is skipped) */
    int blKeepOwner;         /* 1: the source's owner and group */
    int blCopyACL;
    int blEnforceACLInherit; /* after KIVOFileCopyOne */
    int blClearArchive;      /* the source's archive attribute, after a good copy */
    void (*pfnProgress)(uint64_t cbStep, uint64_t cbFileSoFar);
    void (*pfnError)(const char *szPath, int errorCode);
    int (*pfnCancel)(void);  /* non-zero: stop */
    /* Asked once for another name when the destination exists; 0 with
     * szNewDst filled: retry there. */
    int (*pfnClash)(const char *szDst, char *szNewDst, int cbNewDst);
    int blCopyOldEADir;      /* KIVOEACopy's copy-old-directory switch */
    int uid;                 /* default owner; 0: 1024 */
    int gid;                 /* 0: 100 */
    int blNoMediaIndex;      /* 1: the media indexer is not told */
} KIVOCOPYOPTION, *PKIVOCOPYOPTION;

/* What a tree copy left undone, for callers that remove the source after it:
 * a copy that skipped an entry or was cancelled answers 0 all the same. */
typedef struct _tag_KIVOCOPYREPORT {
    unsigned int cFailed; /* entries that failed and were skipped */
    int blCancelled;
    /* files left alone because the destination already held that name: in a
     * fresh destination, two source names that the destination's file system
     * takes for one (FAT's case-blind, reserved-character names) */
    unsigned int cKept;
} KIVOCOPYREPORT;

/* dstDir is the new directory itself. 0 or -1. A move that was cancelled
 * fails with 0xA600 and keeps what it had not moved yet. */
int KIVOFileCopyDirectory(const char *szSrcDir, const char *szDstDir, const KIVOCOPYOPTION *pOpt);
/* The same, filling *pReport (zeroed first; may be NULL). */
int KIVOFileCopyDirectoryReport(const char *szSrcDir, const char *szDstDir, const KIVOCOPYOPTION *pOpt,
                                KIVOCOPYREPORT *pReport);
/* One file, then the clear-archive and ACL-inheritance options. */
int KIVOFileCopyOne(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *pOpt);
/* The single-file worker; dstFsType -1 is detected on dst's folder. */
int KIVOFileCopy(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *pOpt, int dstFsType,
                 int blFileIndexNotice);
int KIVOFileCopyFd(int srcFd, int dstFd, uint64_t cbSize, void (*pfnProgress)(uint64_t, uint64_t),
                   int (*pfnCancel)(void));
/* A descriptor of a regular file (links are not followed, a pipe does not
 * block the open), or -1. */
int KIVOOpenAndCheckIsRegular(const char *szPath, int flags, int mode, struct stat *pSt);
/* "name (n).ext" (n 1 to 98) that does not exist yet; a clash callback. */
int KIVOFileCopyGetFreeName(const char *szPath, char *szOut, int cbOut);

/* The path with the characters a FAT volume cannot hold in its last
 * component (LF, CR, '"', '*', ':', '<', '>', '?', '\', '|') replaced by
 * '-'. 0, or -1 (0x0D00 for NULL, cb <= 0, "/" or a relative path). */
int KIVOStrReplaceFatReservedChar(const char *szAbsPath, char *szOut, int cbOut);

/* 1 for a path inside a share ("/volumeN/share/..."), else 0. */
int COPYIIsPathInShare(const char *szPath);
int COPYIDirectory(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *pOpt, int srcFsType, int dstFsType,
                   int blFileIndexNotice);
/* n, or -1 at the first failing write. */
ssize_t COPYIWriteAll(int fd, const void *pBuf, size_t cb);

#ifdef __cplusplus
}
#endif
#endif

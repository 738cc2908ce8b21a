/* Changing shares: the data move between volumes, the share folders put
 * aside and removed, and the small folder tests of share set and delete. */
#ifndef KIVO_SHARE_SET_H
#define KIVO_SHARE_SET_H

#include "kivo_share.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copy options of the tree copy (kivo_copy.h). */
struct _tag_KIVOCOPYOPTION;

/* Creates pShare (no old name) or replaces the share of that name by it,
 * with everything that names the share: cache, smb.conf, map, copy
 * destinations, FTP root, default share, service links, indexes. The
 * options go to the data move. statusFlags of pShare is changed. 0 or -1
 * (0x0D00, 0x1200, 0x1300, 0x1400, 0x8300, 0x8400, 0x9A00 a path that is no
 * share folder, 0x0B00, 0x0400, 0x0900, and those of the move). */
int KIVOShareSet(const char *szOldName, PKIVOSHARE pShare, struct _tag_KIVOCOPYOPTION *pOpt);

/* KIVOShareMove steps. */
#define SHARE_MOVE_TO_TMP     1  /* copy the old tree into "@tmp" of the new volume */
#define SHARE_MOVE_FROM_TMP   2  /* replace the new path by that copy, remove the old tree */
#define SHARE_MOVE_ALL        3  /* 1 then 2; a failed 2 runs 4 */
#define SHARE_MOVE_TMP_CLEAN  4  /* remove the copy in "@tmp" */
#define SHARE_MOVE_DIRECT     8  /* copy straight into the new path, then remove the old tree */

/* SHAREIRemoveDir type: keep the data. */
#define SHARE_REMOVE_KEEP_DATA 0x1

/* 0 or -1. Step 4 needs only the new path; an unknown step answers -1 with
 * no error code. The options may be NULL; steps 1 and 8 change two of them
 * (no rename first, copy each file's ACL). */
int KIVOShareMove(const char *szOldPath, const char *szNewPath, int step, struct _tag_KIVOCOPYOPTION *pOpt);
/* Renames a share folder to "<volume>/@tmp/<rest>.<seconds>" and writes that
 * path into szOut (cbOut 0: not written). 0 or -1. */
int KIVOShareMove2Tmp(const char *szPath, char *szOut, int cbOut);
/* Removes a share folder tree and its side files: 1, or -1 (0x0D00, 0x9A00 a
 * path that is no share folder, 0x0B00 rm failed). Outside "/volume", not a
 * directory, or SHARE_REMOVE_KEEP_DATA: 1, nothing removed. */
int SHAREIRemoveDir(const char *szPath, unsigned int type);
/* 1 a directory, 0 missing or no directory, -1 (0x0D00; other stat errors
 * with no code). */
int KIVOShareCheckFolderState(const char *szPath);
/* Makes sure szPath is a folder: an existing one is kept with bKeepIfDir,
 * else removed and made anew, empty, with mode. 0 or -1 (0x0D00, 0x3900,
 * 0x2900, 0x3C00). */
int KIVOShareSetDestFolder(const char *szPath, int bKeepIfDir, int mode);

/* Recycle bin of a share ("home": the device setting); on 1 switches it on,
 * any other value off. 0 or -1. */
int KIVOShareRecycleStatusSet(const char *szShare, int on);
int KIVOShareRecycleAdminOnlySet(const char *szShare, int on);
/* Moves the old device-wide recycle-bin switch into the shares. 0 or -1. */
int KIVOShareRecycleBinConfUpgrade(void);

/* KIVOShareFindexSet ops. */
#define SHARE_FINDEX_CREATE 1
#define SHARE_FINDEX_REMOVE 2
/* Creates (op 1) or removes the share's file-index database. 0 or -1
 * (0xD100 no file index on this model; an external share: no code). */
int KIVOShareFindexSet(int op, const char *szName);

#ifdef __cplusplus
}
#endif
#endif

/* The indexers of the shares: the file-index daemon, told through a queue
 * file of change lines in each share's side folder and a message on its
 * socket, and the media indexer, run with an option and the path. */
#ifndef KIVO_INDEX_H
#define KIVO_INDEX_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_FINDEX_SOCKET   "/tmp/fileindexd.sck"
#define SZF_MEDIA_INDEXER   "/usr/kivo/bin/kivoindex"
#define SZ_FINDEX_QUEUE     "KIVO@file_index_queue"
#define SZ_FINDEX_DB        "KIVO@.fileindexdb"

#define ERR_FINDEX_UNSUPPORTED 0xD100
#define ERR_FINDEX_NOT_ON      0xD200

/* Queue operations. */
#define KIVO_FINDEX_ADD       1   /* "a:" */
#define KIVO_FINDEX_DELETE    2   /* "d:" */
#define KIVO_FINDEX_ADD_TREE  3   /* "A:" */
#define KIVO_FINDEX_RENAME    4   /* "N:new:old" */
#define KIVO_FINDEX_UPDATE    5   /* "U:" */
#define KIVO_FINDEX_DEL_TREE  6   /* "D:" */
#define KIVO_FINDEX_NONE      7
#define KIVO_FINDEX_REBUILD   8   /* "R:" */

/* Daemon messages. */
#define KIVO_FINDEX_RESUME    0
#define KIVO_FINDEX_PAUSE     1
#define KIVO_FINDEX_MSG_SIZE  500

/* Appends one change line to the queue of the share holding szPath (for a
 * rename szPath is the new path, szOther the old). Failures are recorded in
 * the error state. */
void KIVOIndexFindexAdd(const char *szPath, const char *szOther, int op);
int KIVOIndexFindexNotify(const char *szShareName, int op);
int KIVOIndexFindexIsSpaceEnough(const char *szSharePath);
/* Runs the media indexer and waits: 0 when nothing was run, else what the
 * wait returned, -1 when it could not be started. */
int KIVOIndexAdd(const char *szPath, int mode);
/* Runs the media indexer detached. */
void KIVOEAIndexNotify(const char *szPath, const char *szOldPath, int op);
const char *KIVOIndexAbsPathGet(const char *szPath, char *szBuf, int cbBuf);
int KIVOIndexIsMediaPath(const char *szAbsPath, int *pInRecycle);
void KIVOIndexSupportInit(void);
int KIVOIndexIsMediaSupported(void);
int INDEXISupportPhoto(void);
int INDEXISupportMediaService(void);
int INDEXISupportVideoDeck(void);
int INDEXISupportPhotoPersonal(void);
int INDEXISupportFileIndex(void);

#ifdef __cplusplus
}
#endif
#endif

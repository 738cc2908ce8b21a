// The copy engine's shared steps. Not part of the C interface.
#pragma once

#include <string>
#include <sys/stat.h>

#include "kivo_copy.h"

namespace kivo::copy {

// What the walk has to know across files: a skipped entry or a cancel
// anywhere means a move must not remove what it came from.
struct Walk {
    KIVOCOPYREPORT report{};
};

inline bool Moving(const KIVOCOPYOPTION *o) { return o && o->blMove; }
inline bool Overwriting(const KIVOCOPYOPTION *o) { return o && o->blOverwrite; }
inline bool Aborting(const KIVOCOPYOPTION *o) { return o && o->blAbortOnError; }

// Sets code, tells the error callback about szPath; -1.
int Failed(const KIVOCOPYOPTION *o, const char *szPath, int code);
// The code of a failed mkdir, mkfifo or symlink.
int CreateError(int e);

// Asks the cancel callback and remembers a yes.
bool Cancelled(const KIVOCOPYOPTION *o, Walk *w);

// The file-system id of path (or of its folder), with the errors the
// callers set; -1 after logging.
int FsTypeOf(const char *szPath, bool parent);

// The options' owner for root's copies (1024:100 unless they name one).
void DefaultOwner(const KIVOCOPYOPTION *o, uid_t *uid, gid_t *gid);
// The owner a copy gets: the source's with keep owner, else root's default
// owner; false when it keeps the one it was made with.
bool OwnerOf(const struct stat &src, const KIVOCOPYOPTION *o, uid_t *uid, gid_t *gid);
// Owner, DOS attributes and ACL of a new file or folder on its descriptor.
void ApplyOwner(int fd, const struct stat &src, const KIVOCOPYOPTION *o);
void ApplyDosAttrs(int fd, const char *szSrc, const char *szDst, int logPrio);
void ApplyTimes(int fd, const struct stat &src, unsigned int crtime, const char *szDst, bool dir);
void CopyAcl(const KIVOCOPYOPTION *o, const char *szSrc, const char *szDst);
void CopySideData(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *o, int srcFs, int dstFs,
                  int fileIndexNotice);

// The rename of a move: 0 when moved, 1 when the caller goes on with a copy
// (another file system; for a folder also one in the way, merged into by
// the copy), else -1 with the error state set.
int MoveByRename(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *o, int srcFs, int dstFs,
                 int fileIndexNotice, bool dir);

int File(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *o, int dstFs, int fileIndexNotice, Walk *w);
// A tree's entry that holds no data, szName in the open source folder: a
// symbolic link made again with the same target (never followed), a FIFO as
// a FIFO. An entry the destination cannot hold (a socket, a device, a link
// onto FAT) fails: the tree is not whole without it.
int Special(int srcDirFd, const char *szName, const char *szSrc, const char *szDst, const KIVOCOPYOPTION *o,
            int dstFs, Walk *w);
int Directory(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *o, int srcFs, int dstFs,
              int fileIndexNotice, Walk *w);
int Fd(int srcFd, int dstFd, uint64_t cbSize, void (*pfnProgress)(uint64_t, uint64_t), int (*pfnCancel)(void),
       bool *pCancelled);

std::string DirName(const char *szPath);

}  // namespace kivo::copy

// The fixed names root keeps under /tmp (the lock folder, the account and
// share caches): /tmp is writable by every user, so whatever another user put
// at such a name first is not root's, is never followed and never trusted.
// It is taken out of the way and root makes its own object afresh.
// C++ only; not part of the C interface.
#pragma once

#include <sys/stat.h>

namespace kivo {

// True when st (an lstat) is an object this process may take as its own at
// such a name: of the kind wanted (S_IFREG or S_IFDIR), root's or this
// user's, writable by nobody else and, for a file, under this one name (a
// hard link could be another file's).
bool OwnTmpObject(const struct stat& st, mode_t kind);

// fstatat(dirFd, name, st, AT_SYMLINK_NOFOLLOW) of such a name, which a
// rename may be replacing at that moment: a file met just as it lost its last
// link to the new one is no sign of a plant, so the name is looked up again.
int LookAtTmpName(int dirFd, const char* name, struct stat* st);

// Takes name (in the folder dirFd, or AT_FDCWD) out of the way without
// following it: a folder is renamed aside to "<name>.aside.XXXXXX" beside it
// (its contents may be another user's and are never walked), anything else
// is removed. True when nothing is left at the name.
bool PutAside(int dirFd, const char* name);

// Leaves at path nothing but an object of the kind that OwnTmpObject
// accepts, or nothing: true then, with *pSt its lstat when one is there
// (st_mode 0 when none is). False when a foreign object cannot be moved.
bool ClaimTmpPath(const char* path, mode_t kind, struct stat* pSt = nullptr);

// rename(from, to) for such a name: a folder in the way (which rename
// cannot replace) is put aside first. False with errno set.
bool RenameOverTmpPath(const char* from, const char* to);

}  // namespace kivo

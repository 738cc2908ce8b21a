// The process-wide lock table shared by the lock operations, and the lock
// folder they open its files in.
#pragma once

#include <cstdio>

#include "kvlib_lock.h"

namespace kivo::core::lock {

// The 28 entries in taking order, then one whose bit is 0. The program is
// single-threaded: the table has no lock of its own.
KVLIBFILELOCK* Table();

// Every lock bit of the table.
constexpr unsigned kAllBits = ~KVLIB_LOCK_MODE_MASK;

// The full look at the folder and the 28 files, putting aside and making
// afresh what is not root's own; 0, or -1 with 0x0C00 or 0x0900 set. The
// folder it found is kept open for the opens below.
int CheckFolder();

// 0 when the folder of the last check is still in place, else CheckFolder's
// result: what a lock call needs before it opens files.
int EnsureFolder();

// Opens (creating, 0600) the lock file of that name in the folder last
// checked, for flock: never through a link, never inherited by a child. The
// folder is looked at again only when the kept one has gone or a file in it
// is not root's own. NULL (0x0C00 or 0x0900) when it still cannot be had.
FILE* OpenInFolder(const char* szName, int flags = 0);

// The lock files this process has unlocked, kept open for its next lock of
// them, which then costs an fstat instead of an open and a close. A file no
// longer at its name (removed, replaced, or no longer root's own 0600 file)
// is closed instead of taken, and a descriptor the program closed and got
// again for another file is left to it; a child never takes its parent's,
// with which it would share the lock.
FILE* TakeIdle(const KVLIBFILELOCK* e);
// Whether each entry of bits is held already or has an idle file of this
// process to take, which then needs no look at the folder.
bool IdleCovers(unsigned bits);
// Notes which file fp, just opened for e, is.
void NoteOpened(const KVLIBFILELOCK* e, FILE* fp);
// Keeps fp, unlocked, as e's idle file, or closes it.
void KeepIdle(const KVLIBFILELOCK* e, FILE* fp);
// Closes every idle file.
void DropIdle();

}  // namespace kivo::core::lock

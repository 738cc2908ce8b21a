// What the two lock operations share: the lock table and the semaphore of a
// lock file.
#pragma once

namespace kivo::storage::spacelock {

// The lock file of an id (exact match), nullptr for an unknown one.
const char* LockFile(int lockId);

// The semaphore set of a lock file, made and given its first value when
// needed. *pTaken is true when this call also took the lock (the first taker
// of a new set takes it while no one else can look at the set). -1 with the
// error state set.
int LockSemaphore(const char* szFile, bool* pTaken);

// Forgets what LockSemaphore remembered of a set that has gone.
void ForgetSemaphore(int semId);

// semop of one step on the set's only semaphore, with undo. timeoutSec < 0
// waits without limit; interrupted waits go on with the time left. 0, or -1
// with errno (EAGAIN when the time ran out).
int SemStep(int semId, int step, int timeoutSec);

}  // namespace kivo::storage::spacelock

/* Space action locks: System V semaphores, one per kind of action on storage
 * spaces and on the iSCSI configuration, shared by every process that acts
 * on them. Each semaphore is named by a lock file under "/tmp/space/lock/"
 * (its ftok key); it is taken with undo, so a holder that dies frees it. */
#ifndef KIVO_SPACE_LOCK_H
#define KIVO_SPACE_LOCK_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZD_SPACE_LOCK "/tmp/space/lock"

/* Lock ids: single bits, one lock a call, never combined. */
#define KIVO_SPACE_LOCK_BATCH           0x1
#define KIVO_SPACE_LOCK_LVM_VG          0x2
#define KIVO_SPACE_LOCK_ISCSI_PROGRESS  0x4
#define KIVO_SPACE_LOCK_ISCSI_LUN       0x8
#define KIVO_SPACE_LOCK_ISCSI_TARGET    0x10
#define KIVO_SPACE_LOCK_ISCSI_MAPPING   0x20
#define KIVO_SPACE_LOCK_ISCSI_ACL       0x40
#define KIVO_SPACE_LOCK_SERVICE         0x80
#define KIVO_SPACE_LOCK_LUNBKP_FILE     0x100

/* Takes the lock of lockId, waiting at most timeoutSec seconds (-1: without
 * limit). The semaphore id, held; or -1: 0x0D00 unknown id, 0x2E00 timed out,
 * 0x0C00 the lock folder is not root's own, 0x0900 the lock file cannot be
 * opened, 0x2A00 a semaphore call failed. */
int KIVOSpaceLock(int lockId, int timeoutSec);

/* Releases a lock taken by KIVOSpaceLock. A negative id (a lock that was not
 * taken) only records 0x0D00. */
void KIVOSpaceUnlock(int semId);

#ifdef __cplusplus
}
#endif
#endif

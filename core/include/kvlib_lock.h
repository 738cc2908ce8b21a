/* Named locks: advisory flock locks on fixed files under "/tmp/lock/",
 * shared between the processes that edit the same configuration files. */
#ifndef KVLIB_LOCK_H
#define KVLIB_LOCK_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of the process-wide lock table. */
typedef struct _tag_KVLIBFILELOCK {
    FILE *fp;           /* the open lock file while this process holds the lock, else NULL */
    const char *szPath; /* the lock file's path */
    unsigned int bit;   /* the lock's bit in a request; 0 ends the table */
    int refCount;       /* how often this process holds it (0 when fp is NULL) */
    int mode;           /* mode it was first taken with: KVLIB_LOCK_SH or KVLIB_LOCK_EX */
} KVLIBFILELOCK, *PKVLIBFILELOCK;

/* A lock request: the OR of the wanted lock bits and one mode in the low nibble. */
typedef unsigned int KVLIBLOCKFLAGS;

#define KVLIB_LOCK_DIR          "/tmp/lock/"
#define KVLIB_LOCK_TABLE_SIZE   28

/* Modes (the flock operation, never blocking: the time-out does the waiting). */
#define KVLIB_LOCK_MODE_MASK    0xFu
#define KVLIB_LOCK_SH           5   /* LOCK_SH | LOCK_NB */
#define KVLIB_LOCK_EX           6   /* LOCK_EX | LOCK_NB */

/* Lock bits, listed in table order: one call takes its locks in this order. */
#define KVLIB_LOCK_KIVOINFO     0x800u        /* lock_kivoinfo: device settings */
#define KVLIB_LOCK_PW           0x10u         /* lock_pw */
#define KVLIB_LOCK_GR           0x20u         /* lock_gr */
#define KVLIB_LOCK_RC           0x80u         /* lock_rc */
#define KVLIB_LOCK_HOST         0x100u        /* lock_host */
#define KVLIB_LOCK_SMB          0x40u         /* lock_smb */
#define KVLIB_LOCK_EXPORTS      0x200u        /* lock_exports */
#define KVLIB_LOCK_NW           0x400u        /* lock_nw */
#define KVLIB_LOCK_APPLE        0x1000u       /* lock_apple */
#define KVLIB_LOCK_SNMP         0x2000u       /* lock_snmp */
#define KVLIB_LOCK_WIN          0x4000u       /* lock_win */
#define KVLIB_LOCK_TAPEBKP      0x8000u       /* lock_tapebkp */
#define KVLIB_LOCK_CONNECT      0x10000u      /* lock_connect */
#define KVLIB_LOCK_USBIDMAP     0x20000u      /* lock_usbidmap */
#define KVLIB_LOCK_DUSERUID     0x40000u      /* lock_duseruid */
#define KVLIB_LOCK_DUSERGID     0x80000u      /* lock_dusergid */
#define KVLIB_LOCK_FSTAB        0x100000u     /* lock_fstab */
#define KVLIB_LOCK_HOTSWAP      0x200000u     /* lock_hotswap */
#define KVLIB_LOCK_SPACE        0x400000u     /* lock_space: storage spaces */
#define KVLIB_LOCK_TTYS1        0x800000u     /* lock_ttys1 */
#define KVLIB_LOCK_SRVMGR       0x1000000u    /* lock_srvmgr: service manager */
#define KVLIB_LOCK_KIVOMOUNT    0x2000000u    /* lock_kivomount */
#define KVLIB_LOCK_LUNBKPTASK   0x4000000u    /* lock_lunbkptask */
#define KVLIB_LOCK_LUNBKP_ENV   0x8000000u    /* lock_lunbkp_env */
#define KVLIB_LOCK_PKG          0x10000000u   /* lock_pkg */
#define KVLIB_LOCK_FTP_CURRLOG  0x20000000u   /* lock_ftp_currlog */
#define KVLIB_LOCK_SSHD_REF     0x40000000u   /* lock_sshd_refernce (the file's name, as deployed) */
#define KVLIB_LOCK_SFTP_CURRLOG 0x80000000u   /* lock_sftp_currlog */

/* Common requests. */
#define KVLIB_LOCK_INFO_EX      (KVLIB_LOCK_KIVOINFO | KVLIB_LOCK_EX)   /* 0x806 */
#define KVLIB_LOCK_INFO_SH      (KVLIB_LOCK_KIVOINFO | KVLIB_LOCK_SH)   /* 0x805 */

/* Takes every lock named in flags, with the mode of flags' low nibble, retrying
 * every 50 ms for up to timeoutSec seconds (one attempt for 0). 0 when all are
 * held; -1 (0x0400) when they could not all be taken, and then none of the newly
 * wanted ones is kept; -1 with the code of KVLIBCFileLockCheckDir when the
 * directory or a lock file is not usable. Asking exclusively for a lock this
 * process holds shared fails at once. The folder is looked at once per process
 * and again only when it has gone or a lock file in it is not root's own.
 * The lock files are root's (0600): a process of another user takes no lock,
 * its shared requests answer 0 at once (it reads whole files, which writers
 * replace by rename) and its exclusive ones 0x0400 at once. */
int KVLIBCFileLock(unsigned int flags, int timeoutSec);

/* Releases one reference to each named lock this process holds; the mode nibble
 * is ignored. 0, or -1 when an unlock (0x0500) or a close failed. */
int KVLIBCFileUnlock(unsigned int bits);

/* Makes sure "/tmp/lock/" is a real directory owned by root and writable by
 * nobody else, and that all lock files exist as root's 0600 files: whatever
 * else is at those names (a link, a FIFO, another user's folder or file) is
 * moved aside ("<name>.aside.XXXXXX") or removed, never followed, and made
 * afresh. 0, or -1 with 0x0C00 (directory) or 0x0900 (lock file); for a
 * process of another user 0 with nothing done. */
int KVLIBCFileLockCheckDir(void);

/* Closes every lock file the process has open and zeroes the counts without
 * unlocking; forked children call it before exec. 0, or -1 when a close failed. */
int KVLIBCFileLockCloseAll(void);

#ifdef __cplusplus
}
#endif
#endif

/* The auto-block deny list: clients that failed to log in too often, kept in
 * one file of fixed-size records that the login services read and write too,
 * and the thresholds in the device settings. */
#ifndef KIVO_AUTOBLOCK_H
#define KIVO_AUTOBLOCK_H

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_AUTOBLOCK_DENY         "/etc/kivoIPs.deny"
#define SZK_AUTOBLOCK_ATTEMPTS     "autoblock_attempts"
#define SZK_AUTOBLOCK_ATTEMPT_MIN  "autoblock_attempt_min"
#define SZK_AUTOBLOCK_EXPIRE_DAY   "autoblock_expriedday"

#define AUTOBLOCK_ATTEMPTS_CAP     9999
#define AUTOBLOCK_ATTEMPT_MIN_CAP  9999999
#define AUTOBLOCK_EXPIRE_DAY_CAP   9999

#define AUTOBLOCK_ADDR_SIZE        40
#define AUTOBLOCK_ADDR_MAX         45       /* longer addresses are refused */
#define AUTOBLOCK_RECORD_SIZE      44
#define AUTOBLOCK_WINDOW_RECORDS   4096
#define AUTOBLOCK_WINDOW_SIZE      0x2C000  /* 4096 records */
#define AUTOBLOCK_OPEN_TRIES       30

/* Walk operations. */
#define AUTOBLOCK_OP_CUSTOM        0
#define AUTOBLOCK_OP_COPY_UNLESS   1  /* copy every record but keys[0]'s */
#define AUTOBLOCK_OP_COPY_UNLISTED 2  /* copy every record not in keys (NULL-ended) */
#define AUTOBLOCK_OP_CLEAR         3  /* zero keys[0]'s record in the mapping */
#define AUTOBLOCK_OP_FIND          4  /* 1 when keys[0] is listed */

/* Answers of a record function. */
#define AUTOBLOCK_REC_NEXT         0
#define AUTOBLOCK_REC_STOP         1
#define AUTOBLOCK_REC_FOUND        2

typedef struct _tag_KIVOAUTOBLOCKCONF {
    int attempts;    /* failed logins that block a client */
    int attemptMin;  /* minutes within which they count */
    int expireDay;   /* days until a block ends; 0 never */
} KIVOAUTOBLOCKCONF, *PKIVOAUTOBLOCKCONF;

/* One record as it lies in the list: 44 bytes, the time in host byte order.
 * Free when the time is 0 or the address empty. */
typedef struct _tag_KIVOAUTOBLOCKREC {
    uint32_t blockedSince;
    char szAddr[AUTOBLOCK_ADDR_SIZE];
} KIVOAUTOBLOCKREC, *PKIVOAUTOBLOCKREC;

typedef int (*PFN_AUTOBLOCK_REC)(int fdOut, PKIVOAUTOBLOCKREC pRec, char **keys);

typedef struct _tag_KIVOAUTOBLOCKMMAP {
    int prot;             /* mmap protection */
    int flags;            /* mmap flags */
    int op;               /* AUTOBLOCK_OP_* */
    int flockOp;          /* flock operation held for the walk */
    int openFlags;        /* open(2) flags */
    int64_t size;         /* the list's size; must be above 0 */
    int64_t start;        /* records ending before this offset are passed over */
    time_t now;           /* current time, for expiry */
    uint32_t expire;      /* seconds a block lasts; 0 no expiry */
    const char *szPath;
    PFN_AUTOBLOCK_REC pfnCustom;  /* operation 0 */
} KIVOAUTOBLOCKMMAP, *PKIVOAUTOBLOCKMMAP;

/* 0 / -1. */
int KIVOAutoBlockConfGet(PKIVOAUTOBLOCKCONF pOut);
/* Writes the thresholds that changed, then reloads the FTP service. 0 / -1. */
int KIVOAutoBlockConfSet(const KIVOAUTOBLOCKCONF *pConf);
/* Blocks the address from now on; a newly blocked address is logged and
 * announced ("AutoBlockAdd"). 0 / -1. */
int KIVOAutoBlockIPAdd(const char *szAddr);

/* Opens and flocks the path (mode 0666 when created, umask cleared), up to
 * 30 attempts a second apart. The descriptor, or -1 (0x0700 missing, 0x0400
 * attempts exhausted, 0x0D00). */
int AutoBlockIFileOpen(const char *szPath, int openFlags, int flockOp);
/* Unlocks and closes; a negative descriptor is returned unchanged. */
int AutoBlockIFileClose(int fd);
/* The locked, windowed walk of the list. The windows follow the size of the
 * locked file, which may differ from the size given. 1 when a record function
 * stopped the walk (operation 1: when keys[0] was not found), 0, or -1. */
int AutoBlockIMmapProcess(PKIVOAUTOBLOCKMMAP pParam, int fdOut, char **keys);
/* Event-log entry and "AutoBlockAdd" notification for a new block. */
void AutoBlockINotifyAdd(const char *szAddr, time_t blockedSince, const KIVOAUTOBLOCKCONF *pConf);
/* Reloads the FTP service: KVLIBNetService's result. */
int AutoBlockIReloadFtp(void);

#ifdef __cplusplus
}
#endif
#endif

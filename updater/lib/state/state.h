/* What the updater's modules share in one run: the paths and marks the entry
 * sets, the board's flash tables and the version records. The lowest module
 * of the updater: flash, checks, hand-over and the entry include it, and it
 * includes none of them. One instance per process, zero at start. */
#ifndef UPDT_STATE_H
#define UPDT_STATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The folder of the saved partitions in the package directory. */
#define SZ_UPDT_BACKUP_DIR "b@ckup"

extern char gszVolume[32];          /* data volume: "/volume1" unless -v, -r or -d */
extern char gszUpdaterDir[256];     /* the package directory (absolute once entered) */
extern int gIsGroupUpdate;          /* -g */
extern int gIsNetInstall;           /* "/initrd" absent: the network installer */
extern int gIsJunior;               /* the junior board */
extern char gszDevMtdPartition[16]; /* flash image directory: "/dev/mtd7" or "/dev/mtd5" */

/* Partition name to device path; a pair of two NULLs ends a map. */
typedef struct _tag_UPDT_DEVICE_MAP {
    const char *szName;
    const char *szDevice;
} UPDT_DEVICE_MAP, *PUPDT_DEVICE_MAP;

/* One row of the write plan. */
typedef struct _tag_UPDT_PATCH_ENTRY {
    const char *szName; /* partition name as in the image directory; NULL ends the table */
    const char *szFile; /* image file in the package directory */
    uint32_t start;     /* planned flash address */
    uint32_t datalen;   /* bytes of image */
    uint32_t size;      /* planned partition size */
    int balance;        /* spare erase blocks (negative: the image does not fit) */
    int delta;          /* erase blocks the resize gave (+) or took (-) */
    int fneedupdate;    /* 1: to be written, and rolled back after a failure */
    int flag;           /* 1 in every built-in row; not read */
} UPDT_PATCH_ENTRY, *PUPDT_PATCH_ENTRY;

#define UPDT_MAX_PATCH_ROWS 9
#define UPDT_MAX_DEVICE_PAIRS 9

/* The board's tables for the run, copied from the built-in ones. */
extern UPDT_DEVICE_MAP gDeviceMap[UPDT_MAX_DEVICE_PAIRS];
extern UPDT_PATCH_ENTRY gPatchTable[UPDT_MAX_PATCH_ROWS];
extern int gPatchEntryCount;

/* The built-in tables of the two boards (rows after the last one are zero). */
extern const UPDT_DEVICE_MAP gNormalDeviceMap[UPDT_MAX_DEVICE_PAIRS];
extern const UPDT_DEVICE_MAP gJuniorDeviceMap[UPDT_MAX_DEVICE_PAIRS];
extern const UPDT_PATCH_ENTRY gNormalPatchTable[UPDT_MAX_PATCH_ROWS];
extern const UPDT_PATCH_ENTRY gJuniorPatchTable[UPDT_MAX_PATCH_ROWS];
#define UPDT_NORMAL_PATCH_ROWS 8
#define UPDT_JUNIOR_PATCH_ROWS 6

/* Copies the board's device map and patch table into gDeviceMap and
 * gPatchTable, sets gPatchEntryCount and gszDevMtdPartition. */
void UPDTSelectBoardTables(int isJunior);

/* The package's "VERSION". */
typedef struct _tag_UPDT_PATCH_VERSION {
    char szUnique[33];           /* model identifier, at most 32 characters */
    int major;                   /* majorversion */
    int minor;                   /* minorversion */
    int buildphase;              /* buildphase */
    int buildnumber;             /* buildnumber */
    int firmware;                /* major x 100 + (minor mod 100): 4.2 gives 402 */
    long long extractsize;       /* KB the extracted system needs on the system partition */
    long long packageextractsize;/* KB of the package contents */
} UPDT_PATCH_VERSION, *PUPDT_PATCH_VERSION;

/* An installed system (the running one, or one on the system disk). */
typedef struct _tag_UPDT_SYSTEM_VERSION {
    char szUnique[33];
    int major;
    int minor;
    int firmware;
    int buildnumber;
    int buildphase;
} UPDT_SYSTEM_VERSION, *PUPDT_SYSTEM_VERSION;

#ifdef __cplusplus
}
#endif
#endif

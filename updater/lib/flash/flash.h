/* Flash partitions of the upgrade run: access to the MTD devices and the
 * boot loader's image directory, the write plan, and the backup, resize,
 * write, verify and rollback of the partitions.
 *
 * Defined here (flash_globals.cpp): gDeviceMap, gPatchTable, gPatchEntryCount,
 * gEraseBlockSize, gTotalBytes, gDoneBytes and the built-in board tables.
 * gszUpdaterDir and gszDevMtdPartition belong to the entry (entry/globals.h). */
#ifndef UPDT_FLASH_H
#define UPDT_FLASH_H

#include <stdint.h>

#include "platform_flash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of the image directory, fields in host order. On the directory
 * device the same 256 bytes are big-endian; KIVOMTDGetPartitionInfo converts. */
typedef struct _tag_FIS_IMAGE_DESC {
    char name[16]; /* NUL-padded partition name */
    uint32_t flash_base;
    uint32_t mem_base;
    uint32_t size;
    uint32_t entry_point;
    uint32_t data_length;
    uint8_t _pad[212];
    uint32_t desc_cksum;
    uint32_t file_cksum;
} FIS_IMAGE_DESC, *PFIS_IMAGE_DESC;

#define FIS_IMAGE_DESC_SIZE 256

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

#define SZ_UPDT_BACKUP_DIR "b@ckup"
#define SZ_UPDT_BOOTLOADER_SCRIPT "uboot_do_upd.sh"
#define SZ_UPDT_BOOTLOADER_FILE "RedBoot.msys"
#define SZ_UPDT_BOOTLOADER_NAME "RedBoot"
#define SZ_UPDT_FIS_DIRECTORY "FIS Directory"
#define SZF_UPDT_CKSUM "/usr/bin/cksum"
#define UPDT_WRITE_CHUNK 16384
#define UPDT_VERIFY_CHUNK 8192
#define UPDT_WRITE_ATTEMPTS 3

/* Process state of the flash work. */
extern UPDT_DEVICE_MAP gDeviceMap[UPDT_MAX_DEVICE_PAIRS];
extern UPDT_PATCH_ENTRY gPatchTable[UPDT_MAX_PATCH_ROWS];
extern int gPatchEntryCount;
extern uint32_t gEraseBlockSize; /* erase-block size of the directory device */
extern uint64_t gTotalBytes;     /* 2 x bytes to write: denominator of the write progress */
extern uint64_t gDoneBytes;      /* bytes copied plus bytes verified */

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

/* --- access to the partitions --- */
int KIVOMTDGetDeviceInfo(const char *szDevice, KIVOMTD_INFO *pInfo, int cbInfo);
int KIVOMTDErasePartition(const char *szDevice);
int KIVOMTDLockPartition(const char *szDevice);
int KIVOMTDUnlockPartition(const char *szDevice);
int KIVOMTDILock(const char *szDevice, int fLock);
/* Number of directory entries, -1 on failure; *pcbOut = 256 x entries. With
 * pBuf NULL and cbBuf 0 it only counts. */
int KIVOMTDGetPartitionInfo(const char *szDevice, FIS_IMAGE_DESC *pBuf, int cbBuf, int *pcbOut);
int KIVOMTDModifyPartitionSize(const char *szDevice, uint32_t start, uint32_t size);
int KIVOMTDModifyFISEntry(const char *szDevice, const KIVOMTD_FIS_ENTRY *pEntry);
/* Device path of the partition (gDeviceMap, case-insensitive), or NULL. */
const char *SzUPDTGetDeviceByName(const char *szName);
/* Index of the entry named szName (case-insensitive), or -1. */
int GetIdxByName(const char *szName, const FIS_IMAGE_DESC *pEntries, int count);
int UPDTLockAll(int fLock);
int UPDTLockAllPartitions(void);
int UPDTUnlockAllPartitions(void);

/* --- the write plan --- */
/* Runs the package's boot-loader script when it has one (current directory:
 * the package directory). 0, or the negative status of starting it. */
int KIVORedBootUpdCheckAndApply(void);
int UPDTInitPatchInfo(const FIS_IMAGE_DESC *pEntries, int count);
int UPDTInitEntryFromPartition(UPDT_PATCH_ENTRY *pRow, const FIS_IMAGE_DESC *pEntry);
/* cksum's CRC and length texts; each buffer holds at least 16 bytes. */
int UPDTGetChecksum(const char *szPath, char *szChecksum, char *szLength);
/* > 0: write the boot loader; <= 0: its image equals what the flash holds. */
int UPDTCompareBootLoader(const UPDT_PATCH_ENTRY *pRow, int deviceIndex);
int HasNegativeBalance(const UPDT_PATCH_ENTRY *pRows, int count);
int IsFixedPartition(const char *szName);

/* --- backup, resize, write, verify and rollback --- */
int UPDTBackupOldPartition(const FIS_IMAGE_DESC *pEntries, int count);
int ErrUPDTAdjustPartitionSize(UPDT_PATCH_ENTRY *pRows, int count);
int UPDTDoPatch(const FIS_IMAGE_DESC *pEntries, int count);
int UPDTCopyFile(const char *szSource, const char *szDevice, int64_t size, int64_t chunk);
int UPDTVerifyFile(const char *szSource, const char *szDevice, int64_t size, int64_t chunk);
int UPDTRollBack(const FIS_IMAGE_DESC *pEntries, int count);

#ifdef __cplusplus
}
#endif
#endif

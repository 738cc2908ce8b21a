/* Flash partitions of the upgrade run: access to the MTD devices and the
 * boot loader's image directory, the write plan, and the backup, resize,
 * write, verify and rollback of the partitions.
 *
 * The board's tables and the package directory are the run's shared state
 * (state/state.h). */
#ifndef UPDT_FLASH_H
#define UPDT_FLASH_H

#include <stdint.h>

#include "state/state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Records of the platform layer (platform_flash.h), which only the flash
 * work itself needs whole. */
typedef struct _tag_KIVOMTD_INFO KIVOMTD_INFO;
typedef struct _tag_KIVOMTD_FIS_ENTRY KIVOMTD_FIS_ENTRY;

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

#define SZ_UPDT_BOOTLOADER_SCRIPT "uboot_do_upd.sh"
#define SZ_UPDT_BOOTLOADER_FILE "RedBoot.msys"
#define SZ_UPDT_BOOTLOADER_NAME "RedBoot"
#define SZ_UPDT_FIS_DIRECTORY "FIS Directory"
#define SZF_UPDT_CKSUM "/usr/bin/cksum"
#define UPDT_WRITE_CHUNK 16384
#define UPDT_VERIFY_CHUNK 8192
#define UPDT_WRITE_ATTEMPTS 3

/* What the flash work keeps between its operations in one run. */
extern uint32_t gEraseBlockSize; /* erase-block size of the directory device */
extern uint64_t gTotalBytes;     /* 2 x bytes to write: denominator of the write progress */
extern uint64_t gDoneBytes;      /* bytes copied plus bytes verified */

/* --- access to the partitions --- */
int KIVOMTDGetDeviceInfo(const char *szDevice, KIVOMTD_INFO *pInfo, int cbInfo);
int KIVOMTDErasePartition(const char *szDevice);
int KIVOMTDLockPartition(const char *szDevice);
int KIVOMTDUnlockPartition(const char *szDevice);
int KIVOMTDILock(const char *szDevice, int fLock);
/* Number of directory entries, -1 on failure; *pcbOut = 256 x entries. With
 * pBuf NULL and cbBuf 0 it only counts. */
int KIVOMTDGetPartitionInfo(const char *szDevice, FIS_IMAGE_DESC *pBuf, int cbBuf, int *pcbOut);
/* The directory of szDevice read whole, with the run's attempts: *ppEntries
 * (malloc'ed, the caller frees it) and *pCount. 0; -1 when it cannot be
 * read, -2 without memory for the records (error state set). */
int UPDTReadPartitionInfo(const char *szDevice, FIS_IMAGE_DESC **ppEntries, int *pCount);
/* Whether the directory describes a flash the run can work on: every entry
 * whole erase blocks of the directory device, none past the directory's end,
 * none overlapping another or named twice, none holding more data than its
 * size (unless the package rewrites it), and every partition the package has
 * an image for listed. 0, or -1 (logged, error state set). */
int UPDTCheckPartitionInfo(const FIS_IMAGE_DESC *pEntries, int count);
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

/* --- the fixed-block flash: one device "/dev/mtd0" that its driver divides
 * into eight partitions "/dev/mtd0" to "/dev/mtd7", row i of the patch table
 * on "/dev/mtd" i, one after the other from 0. The upgrade run does not take
 * this road. --- */
#define SZ_UPDT_MSYS_DEVICE "/dev/mtd0"
#define UPDT_MSYS_PARTS 8
#define UPDT_MSYS_UNITS 967
#define UPDT_MSYS_UNIT_SIZE 16384
/* Fills eight records: the patch-table row's name, the flash base summed
 * from the sizes before it, size and data length as the driver lists them.
 * 8, or -1. */
int UPDTMSysGetPartitionInfo(FIS_IMAGE_DESC aEntries[UPDT_MSYS_PARTS]);
/* The write plan with row i paired to record i; sets gEraseBlockSize. */
int UPDTMSysInitPatchInfo(const FIS_IMAGE_DESC *pEntries, int count);
/* Divides the device into 967 units and gives the eight partitions their
 * unit counts (count must be 8). 0 or -1. */
int UPDTMSysFormat(const uint32_t *pUnits, int count);
/* Writes the planned rows, after a reformat when an image outgrew its
 * partition (then every row, *pReformatted = 1). 0 or -1. */
int UPDTMSysDoPatch(const FIS_IMAGE_DESC *pEntries, int count, int *pReformatted);
/* Puts every row back from "b@ckup", reformatting first to the records'
 * sizes when fReformatted. 0 or -1. */
int UPDTMSysRollBack(const FIS_IMAGE_DESC *pEntries, int count, int fReformatted);

#ifdef __cplusplus
}
#endif
#endif

/* The volume list: every internal volume with its file system, space and
 * whether it may be written, the mounted partitions of USB and eSATA disks,
 * and the volume that holds a path. */
#ifndef KIVO_MOUNT_VOL_H
#define KIVO_MOUNT_VOL_H

#include "kivo_volume.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_USB_DISK_APPLYING "/tmp/usbdiskapplying"
#define SZF_USB_GUID_TAB      "/tmp/usbguidtab"
#define SZF_ESATA_GUID_TAB    "/tmp/esataguidtab"

/* KIVOMountVolAllEnum source mask. */
#define MOUNT_VOL_SRC_INTERNAL   0x1
#define MOUNT_VOL_SRC_INTERNAL_X 0x2
#define MOUNT_VOL_SRC_USB        0x4
#define MOUNT_VOL_SRC_SATA       0x8

/* External disk and partition status. */
#define EXT_DISK_STATUS_NORMAL     0
#define EXT_DISK_STATUS_CORRUPT    1  /* mounted with the option "corrupt" */
#define EXT_DISK_STATUS_UNREADABLE 2

#define EXT_DISK_MAX_PARTS 512

typedef struct _tag_KIVOVOLINFOLIST {
    int volNum;
    int kind;              /* KIVO_VOL_KIND_* */
    int diskLocation;      /* SPACE_DISK_* */
    int fsType;            /* FS_TYPE_*, -1 when not mounted */
    char szDevice[32];
    int blMounted;
    char szMountPath[32];
    unsigned long long ullAvail;
    unsigned long long ullTotal;
    int blWritable;
    struct _tag_KIVOVOLINFOLIST *pNext;
} KIVOVOLINFOLIST, *PKIVOVOLINFOLIST;

typedef struct _tag_EXT_DISK_VOL_INFO {
    unsigned long long ullTotalMB;
    unsigned long long ullUsedMB;
    int status;            /* EXT_DISK_STATUS_* */
    char szShareName[128];
    char szSharePath[128];
    char szFSType[64];
    char szLabel[64];
    char szMountPoint[128];
} EXT_DISK_VOL_INFO, *PEXT_DISK_VOL_INFO;

typedef struct _tag_EXT_DISK_PART_INFO {
    int partNum;           /* -1: a file system on the whole disk */
    unsigned long long ullTotalMB;
    unsigned long long ullUsedMB;
    int status;            /* EXT_DISK_STATUS_* */
    char szShareName[128];
    char szSharePath[128];
    char szFSType[64];
    char szDesc[64];
    char szMountPath[128];
    int blMounted;
} EXT_DISK_PART_INFO, *PEXT_DISK_PART_INFO;

/* Large: keep it on the heap. */
typedef struct _tag_EXT_DISK_PARTS_INFO {
    unsigned long long ullSizeMB;
    unsigned long long ullUsedMB;  /* always 0 */
    int status;
    int blBackupDisk;
    int partCount;
    int postfixNum;        /* -1 when unknown */
    char szDiskName[64];
    char szFSName[64];     /* only for a backup disk without mounted partitions */
    char *rgszShareName[EXT_DISK_MAX_PARTS];
    EXT_DISK_PART_INFO parts[EXT_DISK_MAX_PARTS];
} EXT_DISK_PARTS_INFO, *PEXT_DISK_PARTS_INFO;

/* The internal volumes, mounted or not, sorted by number; NULL when there
 * are none and on failure. pFirstOnly not NULL: the first space only. */
PKIVOVOLINFOLIST KIVOMountVolInfoEnum(const void *pFirstOnly);
void KIVOMountVolInfoListFree(PKIVOVOLINFOLIST pList);
/* 0 with a copy of the record of the volume holding szPath (no chain link),
 * or -1 (0x0D00, 0x0600 no such volume). */
int KIVOMountVolInfoGet(const char *szPath, PKIVOVOLINFOLIST pOut);
/* The volumes of the sources in the mask (0 means internal); external ones
 * first. Never fails: a source that fails keeps what it listed. */
PKIVOVOLINFOLIST KIVOMountVolAllEnum(const void *pFirstOnly, int sourceMask);
/* 0, or -1 (0x0D00, 0x0200, 0x0900). */
int KIVODiskUSBDevGetVolInfo(const char *szName, PEXT_DISK_VOL_INFO pInfo);
/* 0, or -1 (0x0D00, 0x0200, 0x0900). blUSB 1 for a USB disk, 0 for eSATA. */
int KIVOVolumePartsInfoGetByDev(const char *szName, PEXT_DISK_PARTS_INFO pInfo, int blUSB);

#ifdef __cplusplus
}
#endif
#endif

/* Disks, device paths and partitions: the system and data devices, path
 * rules, disk facts, sizes, presence, single sectors and the postfix numbers
 * of external disks. */
#ifndef KIVO_DISK_H
#define KIVO_DISK_H

#include "kivo_external.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Disk kind bits of DISK_PATH_INFO. */
#define DISK_KIND_INTERNAL 0x01
#define DISK_KIND_EBOX     0x02
#define DISK_KIND_USB      0x04
#define DISK_KIND_ESATA    0x08
#define DISK_KIND_CACHE    0x20

#define KIVO_USB_BKP_SIGNATURE "U6S5B4B3K2P1M0G"
#define KIVO_USB_BKP_SECTOR 16064

typedef struct _tag_DISK_PATH_INFO {
    int diskIndex;    /* disk letter counted from 1 */
    int diskKind;     /* one DISK_KIND_* bit */
    int eboxIndex;    /* expansion-box letter counted from 1, 0 outside a box */
    int partitionNum; /* 0 for a whole disk, -1 when it cannot be told */
} DISK_PATH_INFO, *PDISK_PATH_INFO;

typedef struct _tag_DISK_INFO {
    DISK_PATH_INFO pathInfo;
    char szDevPath[128];          /* whole disk, with "/dev/" */
    char szModel[128];
    unsigned long long ullSize;   /* bytes, a multiple of 512 */
    int temperature;              /* degrees Celsius, -1 when not available */
} DISK_INFO, *PDISK_INFO;

int KIVODiskSysDevicePathGet(char *szDevPath, int cbDevPath);
int KIVODiskFirstDataDevicePathGet(char *szDevPath, int cbDevPath);

int KIVODiskPartitionNumGet(const char *szPartPath, char *szDiskName, int cbDiskName);
int KIVODiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath);
int KIVODiskPathParse(const char *szPath, PDISK_PATH_INFO pInfo);
int KIVODiskDevicePartitionNameGet(const char *szDiskPath, int partNum, char *szName, int cbName);
int KIVODiskDevicePartitionPathGet(const char *szDiskPath, int partNum, char *szPath, int cbPath);

int KIVODiskDevGetPostfixNumber(const char *szDevName, int *pNumber, DISK_PORT_TYPE type);
int KIVODiskGuidGetPostfixNumber(const char *szGuid, int *pNumber, DISK_PORT_TYPE type);

/* Reads 512 bytes of sector ulSector into pBuf. */
int KIVOReadOneSectorFromDev(const char *szDev, unsigned int ulSector, void *pBuf);
/* 1 with *pullSectors, 0 when the disk is absent, -1 on failure. */
int KIVODiskSizeGet(const char *szDevPath, unsigned long long *pullSectors);
/* *pullSizeMB: size of "/dev/<szDevName>" in MiB. */
int KIVODiskUSBGetInfo(const char *szDevName, unsigned long long *pullSizeMB);
int KIVODiskIsExist(const char *szDevPath);
int DiskIsRunning(const char *szDevPath);

int KIVODiskLnxDiskGetModel(const char *szDevPath, char *szModel, int cbModel);
int KIVODiskTemperatureGet(const char *szDevPath);
int DiskSasTemperatureGet(const char *szDevPath);
/* 1 with a new record in *ppInfo, 0 when the disk is absent, -1 on failure. */
int KIVODiskInfoGet(const char *szDevPath, PDISK_INFO *ppInfo);
void KIVODiskInfoFree(PDISK_INFO pInfo);

int KIVODiskDDProgressGet(const char *szDevPath, unsigned long long *pullDoneMB,
                          unsigned long long *pullTotalMB);
int KIVOUSBBkpSignatureCheck(const char *szDiskPath, void *pSector512);

/* 1 when the disk hangs on the system-on-chip SATA driver, 0 when not, -1. */
int KIVODiskIsMvSocDriver(const char *szDevPath);

#ifdef __cplusplus
}
#endif
#endif

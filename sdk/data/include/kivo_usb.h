/* USB and eSATA devices: the hot-plug tables under /tmp, the kernel's USB
 * device list with the vendor/product name map, the built-in card reader,
 * the volume facts of one eSATA disk, and the USB backup-disk test. */
#ifndef KIVO_USB_H
#define KIVO_USB_H

#include "kivo_mount_vol.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_USB_TAB         "/tmp/usbtab"
#define SZF_SATA_TAB        "/tmp/satatab"
#define SZF_CARD_READER     "/tmp/cardreader"
#define SZF_USB_DEVICES     "/proc/bus/usb/devices"
#define SZF_USB_MAP         "/usr/kivo/etc.defaults/usb.map"

/* KIVOUSBDevEnum flags. */
#define USB_ENUM_DISK       0x02  /* "sd" and "usb" names of the USB table */
#define USB_ENUM_PRINTER    0x04  /* "lp" */
#define USB_ENUM_IP         0x08  /* "ip" */
#define USB_ENUM_ESATA      0x10  /* "sd" names of the eSATA table */

/* USB_DEV_INFO kinds. */
#define USB_DEV_KIND_OTHER   1
#define USB_DEV_KIND_DISK    2
#define USB_DEV_KIND_PRINTER 4
#define USB_DEV_KIND_IP      8

/* Vendor id of the root hubs: they keep their own names. */
#define USB_VENDOR_ROOT_HUB 0x1D6B

typedef struct _tag_USB_DEV_INFO {
    int kind;               /* USB_DEV_KIND_* */
    int bus;
    int level;
    int devNum;
    int speed;              /* Mbit/s, integer part */
    int ifClass;
    int ifSubClass;
    int port;
    int vendorId;
    int productId;
    int nInterfaces;
    char szDriver[128];
    char szManufacturer[128];
    char szProduct[128];
    char szSerial[128];
    char szUniqueId[128];   /* "vvvv:pppp:serial", empty unless all three are known */
} USB_DEV_INFO, *PUSB_DEV_INFO;

/* Names of the listed devices: pBuf receives an array of name pointers at
 * its start and the names packed from its end. Ask with pBuf NULL and cbBuf
 * 0 for *pcbNeeded first. The number of names, or -1 (0x0D00, 0x0100 buffer
 * too small, 0x0A00 read error). */
int KIVOUSBDevEnum(int flags, void *pBuf, int cbBuf, int *pcbNeeded);
/* 0 with the facts of the device, or -1 (0x0D00, 0x0200, 0x0900, 0x0600 not
 * in the kernel's list; no error state when the drive has no medium). */
int KIVOUSBDevGetInfo(const char *szName, PUSB_DEV_INFO pInfo);
/* Bus and device number of a name of the USB table. 0 or -1. */
int KIVOUSBIGetNumByName(const char *szName, int *pBus, int *pDevNum);
/* Names of the name map: 0 with the vendor's name (and the product's when
 * listed), -1 (0x0900 no map, 0x2000 vendor not listed). Root hubs: 0,
 * buffers unchanged. */
int KIVOUSBDevLookup(int vendorId, char *szVendor, int cbVendor, int productId, char *szProduct,
                     int cbProduct);
/* 1 when the disk is the built-in card reader, else 0. */
int KIVOUSBDevIsCardReader(const char *szName);
/* 1 when the eSATA table lists a disk, else 0. */
int KIVOSATADevEnum(void);
/* 0 with the volume facts of an eSATA disk (status 2 when it cannot be
 * read), or -1 (0x0D00, 0x0200, 0x0900 mount table unreadable). */
int KIVOSATAGetVolInfo(const char *szName, PEXT_DISK_VOL_INFO pInfo);
/* 0 when the disk is a USB backup disk, else -1. *pFsId: the file-system id
 * of its first partition, set once the partition table qualifies. pSector512
 * is the caller's 512-byte work buffer. */
int KIVOUSBBkpIsDevBkpDisk(const char *szDevPath, void *pSector512, int *pFsId);

#ifdef __cplusplus
}
#endif
#endif

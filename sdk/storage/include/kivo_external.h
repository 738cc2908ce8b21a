/* Disk ports: which kind of port a disk hangs on, the disks of one kind,
 * the port-multiplier lists, the device's serial numbers and the default
 * fan table. */
#ifndef KIVO_EXTERNAL_H
#define KIVO_EXTERNAL_H

#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum _tag_DISK_PORT_TYPE {
    DISK_PORT_TYPE_UNKNOWN = 0,  /* no path, masks unreadable, not an "sd" name */
    DISK_PORT_TYPE_INTERNAL = 1,
    DISK_PORT_TYPE_ESATA = 2,
    DISK_PORT_TYPE_EBOX = 3,     /* eSATA expansion box (behind a port multiplier) */
    DISK_PORT_TYPE_USB = 4,
    DISK_PORT_TYPE_BOOT = 5,     /* "kivoboot" */
    DISK_PORT_TYPE_ISD = 6,      /* "isd" */
    DISK_PORT_TYPE_CACHE = 7,
    DISK_PORT_TYPE_OTHER = 8     /* an "sd" disk that matches no mask */
} DISK_PORT_TYPE;

#define SZF_DEF_KIVOINFO "/etc.defaults/kivoinfo.conf"
#define SZF_KIVOINFO "/etc/kivoinfo.conf"
#define SZK_SUPPORT_DUAL_MODE "support_fan_adjust_dual_mode"
#define SZK_FAN_CONFIG_TYPE_INTERNAL "fan_config_type_internal"
#define SZK_FAN_CONFIG_TYPE_EBOX "fan_config_type_ebox"
#define SZF_KIVO_SERIAL "/proc/sys/kernel/kivo_serial"
#define SZF_KIVO_CUSTOM_SERIAL "/proc/sys/kernel/kivo_custom_serial"
#define SZD_SCSI_HOST "/sys/class/scsi_host/"

/* Hardware-daemon signals after a fan table change. */
#define KIVO_CORVD_SIG_FAN_INTERNAL 46
#define KIVO_CORVD_SIG_FAN_EBOX 48

DISK_PORT_TYPE KIVOExternalDiskPortCheck(const char *szDevPath);
/* Pushes the names of every disk of that kind into *ppList (sorted). */
int KIVOExternalDiskPortEnum(DISK_PORT_TYPE type, PKVLIBSZLIST *ppList);
/* The same as text, each name followed by one blank. */
int KIVOExternalDiskPortEnumSimple(DISK_PORT_TYPE type, char *szBuf, int cbBuf);
/* Names of the disks behind port multipliers, each followed by one blank;
 * with pOpenOnly not NULL only those that open for reading and writing. */
int KIVOExternalPMDeviceListGet(const void *pOpenOnly, char *szBuf, int cbBuf);
int KIVOSerialNumberGet(char *szSerial, int cbSize);
int KIVOCustomSerialNumberGet(char *szSerial, int cbSize);
/* 0 dual-mode key unreadable, 1 no dual mode key, 2 dual mode "no",
 * 3 a model whose fans may stop, 4 any other model or a bad identifier. */
int KIVOExternalFanTypeCheck(void);
/* Selector 0-2: internal high, low, low_stop; 3-4: expansion box high, low. */
int KIVOExternalFanTypeSet(int selector);

#ifdef __cplusplus
}
#endif
#endif

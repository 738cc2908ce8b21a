/* The power schedule read by the hardware daemon, and the board's
 * hardware-control device. */
#ifndef KIVO_POWER_H
#define KIVO_POWER_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_POWER_SCHED     "/etc/power_sched.conf"
#define SZ_POWER_ON_HEADER  "Power On schedule"
#define SZ_POWER_OFF_HEADER "Power Off schedule"

#define KIVO_POWER_LIST_ON  0
#define KIVO_POWER_LIST_OFF 1

/* Command of the board device: is automatic power-on supported (> 0 yes). */
#define KIVO_BIOS_CMD_AUTO_POWERON 3

typedef struct _tag_KIVOPOWERSCHEDITEM {
    unsigned char enabled;  /* 0 or 1 */
    unsigned char wdayMask; /* 7 bits, one per day */
    unsigned char hour;     /* 0..23 */
    unsigned char minute;   /* 0..59 */
} KIVOPOWERSCHEDITEM, *PKIVOPOWERSCHEDITEM;

/* Items of list 0 (power-on) or 1 (power-off), at most max; -1 when the file
 * cannot be opened or has no header of that list. */
int KIVOPowerScheduleGet(int list, int max, KIVOPOWERSCHEDITEM items[]);
/* Replaces one list and keeps the other: the number of items written in
 * both lists, or -1. */
int KIVOPowerScheduleSet(int list, int count, KIVOPOWERSCHEDITEM items[]);
/* 1 when the model and the board support automatic power-on, else 0. */
int KIVOPowerAutoPowerOnSupport(void);
/* A descriptor of the board device, or -1. */
int KIVOBiosOpen(void);
/* The board's answer to the command; 0 for command -1, no device or no answer. */
int KIVOBiosGetValue(int command);

#ifdef __cplusplus
}
#endif
#endif

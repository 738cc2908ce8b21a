/* Time zone and NTP settings, kept consistent across the device settings,
 * ntp.conf and the system's zone files. */
#ifndef KIVO_TIME_H
#define KIVO_TIME_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_NTP_CONF       "/etc/ntp.conf"
#define SZD_ZONEINFO       "/usr/share/zoneinfo/Timezone/"
#define SZF_TZLIST         "/usr/share/zoneinfo/Timezone/tzlist"
#define SZF_LOCALTIME      "/etc/localtime"
#define SZF_TZ             "/etc/TZ"
#define SZF_CLOCK          "/etc/sysconfig/clock"
#define SZF_CLOCK_TMP      "/etc/sysconfig/clock.tmp"
#define SZF_NTPD_SCRIPT    "/usr/kivo/etc/rc.d/S23ntpd.sh"

typedef struct _tag_KIVONTP {
    int clientOn;              /* "run_ntp_client": the clock follows an NTP server */
    char szPeriod[10];         /* "ntpdate_period": read, never written here */
    char szServer[64];         /* "ntpdate_server" */
    char szBackupServer[64];   /* "ntpdate_server_backup" */
    int serverOn;              /* "run_ntp_server": the device answers NTP queries */
} KIVONTP, *PKIVONTP;

/* 1 / -1. */
int KIVONtpGet(PKIVONTP pOut);
int KIVONtpSet(PKIVONTP pNtp);
/* NULL: everything off. 1 done (daemon restarted), -1 an edit failed, -3 the
 * local-clock server line failed, -4 the settings lock was not had. */
int KIVONtpSetEx(PKIVONTP pNtp);
/* Replaces the first ntp.conf line containing szKey (appends when none),
 * deletes it when szLine is NULL. 0 / -1. */
int KIVOTimeUpdateConf(const char *szKey, const char *szLine);
/* The configured zone; buf NULL and len 0 report only the size needed. 0 / -1. */
int KIVOZoneGet(char *szBuf, int len, int *pNeeded);
/* 1 / -1. */
int KIVOZoneSet(const char *szZone);
/* *pOut 1 when the zone observes daylight saving. 0 / -1. */
int KIVOZoneIsDayLightSaving(int *pOut);
/* Local year, month 1..12, day, hour, minute, second. 0 / -1. */
int KIVODateGet(int out[6]);

#ifdef __cplusplus
}
#endif
#endif

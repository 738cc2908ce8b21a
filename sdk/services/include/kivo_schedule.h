/* Periodic jobs as lines of the system crontab, and the cron daemon's reread. */
#ifndef KIVO_SCHEDULE_H
#define KIVO_SCHEDULE_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_CRONTAB   "/etc/crontab"
#define SZF_CROND_PID "/var/run/crond.pid"

#define KIVO_SCHEDULE_CMD_MAX 1024

/* One crontab entry. */
typedef struct _tag_KIVOSCHEDULE {
    int wdayMask;   /* bit d: weekday d (0 Sunday .. 6 Saturday); 127 every day */
    int startHour;  /* 0..23 */
    int interval;   /* hours between runs, 0..23; 0: once at the start hour */
    int endHour;    /* 0..23, not below the start hour */
    int minute;     /* 0..59 */
    int runsPerDay; /* filled by KIVOScheduleGet only */
    char szCommand[KIVO_SCHEDULE_CMD_MAX];
} KIVOSCHEDULE, *PKIVOSCHEDULE;

/* Writes the record's line (append: a new line at the end; else it replaces
 * the line holding the command) and makes crond reread the crontab. 0 / -1. */
int KIVOScheduleSet(PKIVOSCHEDULE pSchedule, int append);
/* The same without signalling crond. 0 / -1. */
int KIVOScheduleSetNoHup(PKIVOSCHEDULE pSchedule, int append);
/* 1 found and parsed (the command comes back as its first word), 0 no line
 * for the command (0x2000), -1 error. */
int KIVOScheduleGet(const char *szCommand, PKIVOSCHEDULE pOut);
/* Removes the command's line and signals crond. 0 / -1. */
int KIVOScheduleRemove(const char *szCommand);
/* Replaces the first line containing szKey by szLine (appends when none),
 * deletes it when szLine is NULL; leaves the crontab 0644; hup 1 signals
 * crond. 0 / -1. */
int KIVOCrontabUpdate(const char *szKey, const char *szLine, int hup);

#ifdef __cplusplus
}
#endif
#endif

/* The event-log writer that the account, share, backup and notification
 * modules and the migration steps call: it names the record's user and hands
 * the event to the core library's writer (kvlib_log.h). */
#ifndef KIVO_LOG_H
#define KIVO_LOG_H

#include "kvlib_log.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The user of a new record: USERNAME when it is set, else the name of the
 * effective uid's user ("" when there is none); "root" reads "SYSTEM". One
 * process-wide buffer that the next call overwrites. */
const char *KIVOLogUserName(void);

/* Records one event of class 1 to 8 (not 4) with level and up to four
 * arguments (NULL stored empty, "" as one space), and forwards it to the
 * remote-syslog socket when that is enabled. 0, or -1 with the error state
 * set. */
int KIVOLogSet1(int logClass, int level, unsigned int eventId, const char *szArg1,
                const char *szArg2, const char *szArg3, const char *szArg4);

#ifdef __cplusplus
}
#endif
#endif

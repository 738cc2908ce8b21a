/* AFP settings: the transports and the running state (kivo_afp_service.h)
 * and the share offered as the Time Machine backup target. */
#ifndef KIVO_AFP_H
#define KIVO_AFP_H

#include "kivo_afp_service.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZK_TIME_MACHINE_SHARE     "time_machine_share"
#define SZK_TIME_MACHINE_SHARE_MAP "time_machine_share_map"

/* 1 and the name, 0 when none is set, -1. */
int KIVOAFPTimeMachineGet(char *szBuf, int cbBuf);
/* Follows a share rename (szOldName NULL: sets the share). 0 / -1. */
int KIVOAFPTimeMachineSet(const char *szOldName, const char *szNewName);
/* Clears the setting when it names the share. 0 / -1. */
int KIVOAFPTimeMachineDel(const char *szName);

#ifdef __cplusplus
}
#endif
#endif

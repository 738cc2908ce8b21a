/* The HA library "/usr/kivo/kivoha/lib/libkivoha.so": whether HA runs, its
 * run-time loading, and the three calls behind a space's HA device. */
#ifndef KIVO_HA_H
#define KIVO_HA_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_HA_LIBRARY     "/usr/kivo/kivoha/lib/libkivoha.so"
#define SZF_HA_RUNNING     "/tmp/.ha.running"
#define SZF_HA_NOT_RUNNING "/tmp/.ha.not.running"

/* 1 running, 0 not. */
int KIVOHAIsRunning(void);
/* 0 the library is open, -1 failure, -2 HA is not running. */
int KIVOHADlInit(void);
/* 0 with *ppFunc set (NULL when the library lacks the symbol); the answer
 * of KIVOHADlInit otherwise. */
int KIVOHADlGetFP(const char *szSymbol, void **ppFunc);
void KIVOHADlClose(void);

int KIVOHADrbdCheckDl(const char *szSpacePath, char *szOut, int cbOut);
int KIVOHASpaceCreateDl(const char *szSpacePath, const char *szDevice);
int KIVOHASpaceDeleteDl(const char *szSpacePath);

#ifdef __cplusplus
}
#endif
#endif

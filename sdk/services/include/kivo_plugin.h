/* Plug-in hooks: outside programs told before ("--pre") and after ("--post")
 * an account, share, service or network change, through environment
 * variables. A plug-in cannot stop or alter the change; none of these
 * operations changes the caller's error code. */
#ifndef KIVO_PLUGIN_H
#define KIVO_PLUGIN_H

#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZ_PLUGIN_DIR_SYSTEM "/usr/libexec/%s"
#define SZ_PLUGIN_DIR_LOCAL  "/usr/local/libexec/%s"

#define PLUGIN_PHASE_PRE  4
#define PLUGIN_PHASE_POST 5

/* Seconds a plug-in may run, for its version probe and for each phase. */
#define PLUGIN_TIMEOUT_SEC 2

/* Owned by the caller, often the head of a larger record of its own. */
typedef struct _tag_PLUGIN_COMMON_DATA {
    int blInit;           /* 1 after a successful KIVOPluginInit */
    PKVLIBSZLIST pList;   /* paths of the admitted plug-ins, in discovery order */
    PKVLIBSZHASH pArgs;   /* argument name to value: the plug-ins' environment */
} PLUGIN_COMMON_DATA, *PPLUGIN_COMMON_DATA;

/* Zeroes the record and finds the event's plug-ins. 0 / -1. */
int KIVOPluginInit(const char *szModule, const char *szEvent, PLUGIN_COMMON_DATA *pData);
/* Stores a copy of the pair (a name set again takes the new value). 0 / -1. */
int KIVOPluginSetArg(PLUGIN_COMMON_DATA *pData, const char *szName, const char *szValue);
int KIVOPluginSetArgInt(PLUGIN_COMMON_DATA *pData, const char *szName, int value);
/* NAME_NUM = count, then NAME_i (from 1) for each non-NULL entry. 0 / -1. */
int KIVOPluginSetArgList(PLUGIN_COMMON_DATA *pData, const char *szName, const char **ppValues,
                         int count);
/* Runs every admitted plug-in with "--pre" (4) or "--post" (5) and waits
 * for all of them. 0 / -1. */
int KIVOPluginAction(int phase, PLUGIN_COMMON_DATA *pData);
/* Frees the list and the hash and clears the record. 0; -1 for NULL. */
int KIVOPluginExit(PLUGIN_COMMON_DATA *pData);

#ifdef __cplusplus
}
#endif
#endif

/* What every configuration step shares: its result line and the small
 * helpers several steps (and the upgrade run) call. */
#ifndef UPDT_STEP_COMMON_H
#define UPDT_STEP_COMMON_H

#ifdef __cplusplus
extern "C" {
#endif

/* Steps sign their lines with this name in place of their source file. */
#define SZ_UPDT_STEP_SOURCE "updater_lib"

/* The forms of a step's closing line, "updater_lib:<line> <step>..." */
typedef enum _tag_UPDT_RESULT_FORM {
    UPDT_RESULT_ERR_EQ = 0,  /* "%s:%d %s, err=%d" */
    UPDT_RESULT_ERR_COLON,   /* "%s:%d %s, err: %d" */
    UPDT_RESULT_RET,         /* "%s:%d %s, ret: %d" */
    UPDT_RESULT_RETVAL,      /* "%s:%d %s, retVal: %d" */
    UPDT_RESULT_ERR_ZERO,    /* "%s:%d %s, err = 0" (result not printed) */
    UPDT_RESULT_PLAIN,       /* "%s:%d %s" (result not printed) */
} UPDT_RESULT_FORM;

/* Writes the closing line of step szStep at LOG_ERR and returns result, so
 * a step can end with: return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, err); */
int UPDTStepLogResult(int line, const char *szStep, UPDT_RESULT_FORM form, int result);
#define UPDT_STEP_RESULT(form, result) UPDTStepLogResult(__LINE__, __func__, (form), (result))

/* Runs szCommand through the shell: 0 only when it ran and exited normally
 * with status 0, else -1 (a killed command is a failure). NULL gives -1. */
int UPDTExecute(const char *szCommand);

/* "music,photo" -> "/music:/photo" into szOut (cbOut bytes, cbOut > 1).
 * Empty items are skipped; an empty list leaves szOut untouched.
 * -1 on bad arguments or when the result does not fit in cbOut - 2 chars. */
int UPDTShareToFolderList(const char *szShares, char *szOut, int cbOut);

/* Drops every line of szKey from "/etc/kivoinfo.conf" under the settings
 * lock: 0 (also when there was none) or -1 with the error state set. */
int UPDTInfoRemoveKey(const char *szKey);

/* Cuts sz at its first newline; NULL or no newline: nothing. */
void StrChopNewline(char *sz);

#ifdef __cplusplus
}
#endif
#endif

/* Progress, message and update-log files: how the upgrade page and the
 * maintainers learn what a run did. */
#ifndef UPDT_PROGRESS_H
#define UPDT_PROGRESS_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_UPDT_PROGRESS   "/tmp/update.progress"
#define SZF_UPDT_MESSAGE    "/tmp/update.message"
#define SZF_UPDT_LOG        "/var/log/kivoupdate.log"
#define SZK_UPDT_EXTRAMSG   "extramsg"
#define UPDT_LOG_MAX_SIZE   10000

/* Writes szText at offset 0 without truncating: 0, -1 open, -2 lock, -3 write. */
int UPDTWriteStatusFile(const char *szPath, const char *szText, int wait);
int UPDTSetProgress(char stage, int value);
int UPDTSetMessage(const char *szKey, const char *szValue);
/* The sentence for the user: "extramsg" of the message file, through the
 * key=value writer. 0 or -1. */
int UPDTSetExtraMessage(const char *szText);
void UPDTAppendUpdateLog(const char *szText);
void UPDTTruncateUpdateLog(void);

#ifdef __cplusplus
}
#endif
#endif

// Shell commands of the steps, judged by their exit status.
#include "kivo_cxx/log.h"
#include "steps/common/step_common.h"

#include <cstdlib>
#include <sys/wait.h>

#include "kvlib_error.h"

// Every failure past the null check sets ERR_SYSTEM_CALL and returns -1, so a caller cannot tell a
// nonzero exit from a kill; just the log line holds that detail.
extern "C" int UPDTExecute(const char* szCommand)
{
    if (!szCommand) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int status = system(szCommand);
    // Taken once, so the log calls below all give the same line, in the prefix and in the text.
    const int line = __LINE__;
    if (status == -1) {
        KIVO_LOG_AT(LOG_ERR, __FILE_NAME__, line, "%s(%d): failed to execute cmd=[%s], ret = %d",
                    "UPDTExecute", line, szCommand, -1);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    // status is a wait status and no plain exit code, so it is unpacked by macros. A command the
    // shell cannot find exits normally with 127 and is logged here.
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0)
            return 0;
        KIVO_LOG_AT(LOG_ERR, __FILE_NAME__, line, "%s(%d): failed to execute cmd=[%s], ret = %d",
                    "UPDTExecute", line, szCommand, WEXITSTATUS(status));
    } else {
        // A command that crashed or was killed did not do its work.
        KIVO_LOG_AT(LOG_ERR, __FILE_NAME__, line,
                    "%s(%d): failed to execute cmd=[%s], killed by signal %d", "UPDTExecute", line,
                    szCommand, WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    return -1;
}

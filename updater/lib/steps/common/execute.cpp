// Shell commands of the steps, judged by their exit status.
#include "steps/common/step_common.h"

#include <cstdlib>
#include <sys/wait.h>
#include <syslog.h>

#include "kvlib_error.h"

extern "C" int UPDTExecute(const char* szCommand)
{
    if (!szCommand) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int status = system(szCommand);
    const int line = __LINE__;
    if (status == -1) {
        syslog(LOG_ERR, "%s:%d %s(%d): failed to execute cmd=[%s], ret = %d", __FILE_NAME__, line,
               "UPDTExecute", line, szCommand, -1);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0)
            return 0;
        syslog(LOG_ERR, "%s:%d %s(%d): failed to execute cmd=[%s], ret = %d", __FILE_NAME__, line,
               "UPDTExecute", line, szCommand, WEXITSTATUS(status));
    } else {
        // A command that crashed or was killed did not do its work.
        syslog(LOG_ERR, "%s:%d %s(%d): failed to execute cmd=[%s], killed by signal %d", __FILE_NAME__,
               line, "UPDTExecute", line, szCommand, WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    return -1;
}

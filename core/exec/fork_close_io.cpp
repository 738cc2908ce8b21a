#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kvlib_exec.h"

extern "C" pid_t KVLIBCForkCloseIO(void)
{
    pid_t pid = ::fork();
    if (pid < 0)
        syslog(LOG_ERR, "%s:%d fork error, errno=%m", __FILE_NAME__, __LINE__);
    else if (pid == 0)
        kivo::core::exec::NullStdio();
    return pid;
}

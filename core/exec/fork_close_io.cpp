/*
 * Forks and puts the child's standard streams on /dev/null; the parent's stay as they are.
 */
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_exec.h"

extern "C" pid_t KVLIBCForkCloseIO(void)
{
    pid_t pid = ::fork();
    if (pid < 0)
        KIVO_LOG(LOG_ERR, "fork error, errno=%m");
    else if (pid == 0)
        kivo::core::exec::NullStdio();
    return pid;
}

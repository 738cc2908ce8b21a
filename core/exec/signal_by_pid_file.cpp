#include <csignal>

#include "kvlib_error.h"
#include "kvlib_exec.h"

extern "C" int KVLIBCSignalByPidFile(const char *szFile, int sig)
{
    if (!szFile || sig < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Missing, empty or negative: kill would address a whole process group.
    int pid = KVLIBCReadPidFile(szFile);
    if (pid <= 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    if (::kill(pid, sig) != 0) {
        KVLIBC_ERR_SET(ERR_KILL_FAILED);
        return -1;
    }
    return 0;
}

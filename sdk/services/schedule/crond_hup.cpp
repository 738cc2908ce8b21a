#include <csignal>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"

namespace kivo::schedule {

void HupCrond()
{
    if (!KVLIBCFileExist(SZF_CROND_PID))
        return;
    // The pid is read and signalled here rather than pasted into a shell
    // command: the file's text never reaches a shell.
    const int saved = KVLIBCErrGet();
    if (KVLIBCSignalByPidFile(SZF_CROND_PID, SIGHUP) != 0) {
        KIVO_LOG_FN(LOG_ERR, "Failed to hup crond");
        KVLIBCErrSetCode(saved);
    }
}

}  // namespace kivo::schedule

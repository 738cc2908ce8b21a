/*
 * Deletes a source's stream side file and, on request, its old per-file folder; the caller gets no
 * result.
 */
#include <syslog.h>
#include <unistd.h>

#include "kivo_cxx/log.h"
#include "kivo_ea.h"
#include "kivo_eacopy.h"
#include "kvlib_exec.h"

extern "C" void EAIRemoveSrcStream(const char *szSrc, int bAlsoOldDir)
{
    const int up = KIVOEAUpgrade(szSrc, SZ_EA_KIND_STREAM);
    char path[4096];
    if ((up == 0 || up == 1) && EAPath(1, szSrc, SZ_EA_KIND_STREAM, path, sizeof path) == 0)
        unlink(path);
    // This overwrites path, so the unlink above has to come first.
    if (bAlsoOldDir && EADirPath(0, szSrc, path, sizeof path) == 0 &&
        KVLIBCExec("/bin/rm", "-rf", path, nullptr, nullptr) != 0)
        KIVO_LOG(LOG_ERR, "Failed to rm -rf %s. %m", path);
}

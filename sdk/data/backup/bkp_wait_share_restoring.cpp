/*
 * Holds a backup back while a live process restores one of its shares, by repeating a check that
 * also registers the caller as backing up when it returns 0. No separate registration is therefore
 * needed after the wait. A marker file named after the task is touched on each round and removed
 * on the way out.
 */
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "internal.h"
#include "kvlib_file.h"

extern "C" int KIVOBkpWaitShareRestoring(PKVLIBSZLIST pShares, const char *szTaskName, int (*pfnCancel)(void))
{
    // The task name becomes a file name in the shared folder.
    if (!szTaskName || !*szTaskName || std::strchr(szTaskName, '/') || !std::strcmp(szTaskName, ".") ||
        !std::strcmp(szTaskName, "..")) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    char marker[4096];
    if (std::snprintf(marker, sizeof marker, "%s/%s.%s", KIVO_BKP_TMP_ROOT, szTaskName, "lock") >=
        static_cast<int>(sizeof marker)) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    unlink(marker);
    int r = KIVOCheckIfShareRestoring(pShares);
    while (r == 1) {
        // Asked once per round before the sleep, so a cancel may take up to KIVO_BKP_WAIT_SECONDS
        // to be noticed.
        if (pfnCancel && pfnCancel()) {
            unlink(marker);
            return 1;
        }
        KVLIBCFileTouch(marker);
        sleep(KIVO_BKP_WAIT_SECONDS);
        r = KIVOCheckIfShareRestoring(pShares);
    }
    unlink(marker);
    if (r < 0) {
        KIVO_BKP_LOG(0, "KIVOCheckIfShareRestoring() failed.");
        return -1;
    }
    return 0;
}

/*
 * Resolves the side-data folder of a destination, creates it when missing, and leaves its path in
 * szOut.
 */
#include <sys/stat.h>
#include <syslog.h>

#include "kivo_cxx/log.h"
#include "kivo_ea.h"
#include "kivo_eacopy.h"
#include "kvlib_exec.h"

extern "C" int EAIPrepareDir(int bFlat, const char *szDst, char *szOut, int cbOut)
{
    if (EADirPath(bFlat, szDst, szOut, cbOut) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get EA path of %s.\n", szDst ? szDst : "(null)");
        return -1;
    }
    struct stat st;
    // lstat does not follow links, so even a dangling link at this path counts as existing.
    if (lstat(szOut, &st) == 0) {
        if (bFlat)
            return 0;
        // A per-file folder starts empty.
        if (KVLIBCExec("/bin/rm", "-rf", szOut, nullptr, nullptr) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to rm -rf %s.\n", szOut);
            return -1;
        }
    }
    return KIVOEAMkdir(0, szOut);
}

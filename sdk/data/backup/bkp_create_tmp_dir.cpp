/*
 * Makes a scratch folder named after the process ID, so that processes running together do not
 * share one, and returns its path for the caller to free.
 */
#include <unistd.h>

#include "internal.h"
#include "kvlib_string.h"

extern "C" char *KIVOBkpCreateTmpDir(void)
{
    char *path = KVLIBCStrGet("%s/%d", KIVO_BKP_TMP_ROOT, static_cast<int>(getpid()));
    if (!path) {
        KIVO_BKP_LOG(0, "Out of memory.");
        return nullptr;
    }
    // The root has to be checked before anything is made beneath it.
    if (!kivo::backup::ScratchRootTrusted()) {
        KIVO_BKP_LOG(0, "[%s] is not a folder of root's alone.", KIVO_BKP_TMP_ROOT);
        KVLIBCStrFree(path);
        return nullptr;
    }
    if (KIVOBkpPrepareDir(path) != 0) {
        KIVO_BKP_LOG(0, "KIVOBkpPrepareDir() %s failed.", path);
        KVLIBCStrFree(path);
        return nullptr;
    }
    return path;
}

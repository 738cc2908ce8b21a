/*
 * Removes the side data of a file in whichever layout the file system uses. With companions, the
 * "._" file and the old folder go; otherwise the old and the current layouts do. Notify is told
 * afterwards.
 */
#include <cerrno>
#include <unistd.h>

#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::ea;

namespace kivo::ea {
bool gKeepResource = false;  // set by the keep-resource form around its call
}

extern "C" int KIVOEARemove(const char *szPath, int fsType, const int *pIndexFlags)
{
    if (!szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // With -1 the type is looked up from the parent folder, so szPath itself may already be gone.
    if (fsType == -1 && (fsType = ParentFsType(szPath)) < 0)
        return -1;
    int r = 0;
    if (Companions(fsType)) {
        char ad[4096];
        if (EAADPath(szPath, ad, sizeof ad) != 0) {
            // A name too long for a "._" prefix cannot have a companion, so this is no failure and
            // the old folder is still handled.
            if (KVLIBCErrGet() != ERR_PATH_TOO_LONG)
                return -1;
        } else if (unlink(ad) != 0 && errno != ENOENT) {
            KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
            return -1;
        }
        r = RemoveOldLayout(szPath);
        Notify(szPath, nullptr, 7, 6, pIndexFlags);
        return r;
    }
    // Both layouts are tried before the results are judged, so a failure in the first does not
    // leave the second in place.
    const int a = RemoveOldLayout(szPath);
    const int b = RemoveCurrentLayout(szPath, gKeepResource);
    r = a < 0 || b < 0 ? -1 : 0;
    Notify(szPath, nullptr, 7, 6, pIndexFlags);
    EAISetArchive(szPath);
    return r;
}

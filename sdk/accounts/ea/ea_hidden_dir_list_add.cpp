/*
 * Appends the folder names that KIVOEAIsHiddenDir recognises to the caller's list; a failed push
 * returns -1 and leaves the earlier names in it.
 */
#include <initializer_list>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOEAHiddenDirListAdd(PKVLIBSZLIST *ppList)
{
    if (!ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (const char *hidden : {SZ_EA_DIR, "@tmp", ".KivoteraWorkingDirectory"})
        if (KVLIBCSzListPush(ppList, hidden) < 0)
            return -1;
    return 0;
}

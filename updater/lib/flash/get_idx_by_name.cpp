/*
 * Walks the directory entries in order, ignoring case, so the first of two equal names wins.
 */
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int GetIdxByName(const char* szName, const FIS_IMAGE_DESC* pEntries, int count)
{
    // A NULL array passes with a count of 0 and then ends as not found.
    if (!szName || (!pEntries && count > 0)) {
        KIVO_LOG_FN(LOG_ERR, "parameter error");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (int i = 0; i < count; ++i)
        if (strcasecmp(updt::flash::EntryName(pEntries[i]).c_str(), szName) == 0)
            return i;
    KIVO_LOG_FN(LOG_ERR, "unknown partition name [%s]", szName);
    KVLIBC_ERR_SET(ERR_NOT_FOUND);
    return -1;
}

#include <strings.h>
#include <syslog.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int GetIdxByName(const char* szName, const FIS_IMAGE_DESC* pEntries, int count)
{
    if (!szName || (!pEntries && count > 0)) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (int i = 0; i < count; ++i)
        if (strcasecmp(updt::flash::EntryName(pEntries[i]).c_str(), szName) == 0)
            return i;
    syslog(LOG_ERR, "%s(%d): unknown partition name [%s]", __func__, __LINE__, szName);
    KVLIBC_ERR_SET(ERR_NOT_FOUND);
    return -1;
}

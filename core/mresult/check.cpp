#include <syslog.h>

#include "internal.h"
#include "kvlib_error.h"

namespace kivo::core::mresult {

bool Check(bool ok, const char *szCondition, const char *szFile, int line)
{
    if (ok)
        return true;
    syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", szFile, line, szCondition, 0);
    KVLIBCErrSet(ERR_BAD_PARAMETERS, szFile, line);
    return false;
}

}  // namespace kivo::core::mresult

/*
 * Passes ok through, and on false first records an invalid-argument error with the condition text,
 * file and line.
 */
#include <syslog.h>

#include "internal.h"
#include "kvlib_error.h"

namespace kivo::core::mresult {

bool Check(bool ok, const char *szCondition, const char *szFile, int line)
{
    if (ok)
        return true;
    KVLIBCErrInvalidArgument(szCondition, szFile, line);
    return false;
}

}  // namespace kivo::core::mresult

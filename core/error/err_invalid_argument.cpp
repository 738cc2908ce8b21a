/*
 * Logs a failed argument check at the position passed in and records ERR_BAD_PARAMETERS there.
 */
#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" void KVLIBCErrInvalidArgument(const char *szCondition, const char *szFile, int line)
{
    KIVO_LOG_AT(LOG_ERR, szFile, line, "Invaild Argument (%s)=[%d]\n", szCondition, 0);
    KVLIBCErrSet(ERR_BAD_PARAMETERS, szFile, line);
}

#include <syslog.h>

#include "internal.h"

extern "C" void KVLIBCErrInvalidArgument(const char *szCondition, const char *szFile, int line)
{
    syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", szFile, line, szCondition, 0);
    KVLIBCErrSet(ERR_BAD_PARAMETERS, szFile, line);
}

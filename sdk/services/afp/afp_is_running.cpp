// Here rather than with the AFP settings: the service control beneath the
// accounts library needs it.
#include <strings.h>

#include "kivo_afp_service.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"

extern "C" int KIVOAFPIsRunning(void)
{
    char value[16] = {};
    if (KVLIBCFileGetKeyValue("/etc/kivoinfo.conf", "runafp", value, sizeof value, 0) <= 0 ||
        strcasecmp(value, "no") == 0)
        return 0;
    return KVLIBCIsAliveByPidFile(SZF_AFPD_PID) == 1;
}

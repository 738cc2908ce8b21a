#include <cstring>

#include "internal.h"
#include "kvlib_file.h"

extern "C" int KIVOLogRemoteEnabled(void)
{
    // Room for 15 characters: a longer value does not fit and reads as off.
    char value[16];
    return KVLIBCFileGetKeyValue(SZF_KIVO_SYSLOG_CONF, "server_enable", value, sizeof value, 0) > 0 &&
                   std::strcmp(value, "yes") == 0
               ? 1
               : 0;
}

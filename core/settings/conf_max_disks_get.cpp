#include <cstdlib>
#include <syslog.h>

#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int KVLIBCConfMaxDisksGet(void)
{
    char value[64];
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, "maxdisks", value, sizeof value, 0) <= 0) {
        syslog(LOG_ERR, "%s:%d Failed to KVLIBCFileGetKeyValue(%s,%s)", __FILE_NAME__, __LINE__,
               KVLIB_SZF_KIVOINFO_DEFAULTS, "maxdisks");
        return 0;
    }
    return std::atoi(value);
}

#include <strings.h>

#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int KVLIBCConfIsSupport(const char *szKey)
{
    if (!szKey)
        return 0;
    // Room for "yes" and no more: a longer value does not fit and reads as no.
    char value[5];
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, szKey, value, sizeof value, 0) <= 0)
        return 0;
    return strcasecmp(value, "yes") == 0 ? 1 : 0;
}

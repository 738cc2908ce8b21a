/*
 * Reads maxdisks from the defaults file as a number; a missing key gives 0, and so does text that
 * atoi cannot read.
 */
#include <cstdlib>

#include "kivo_cxx/log.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int KVLIBCConfMaxDisksGet(void)
{
    char value[64];
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, "maxdisks", value, sizeof value, 0) <= 0) {
        KIVO_LOG(LOG_ERR, "Failed to KVLIBCFileGetKeyValue(%s,%s)", KVLIB_SZF_KIVOINFO_DEFAULTS,
                 "maxdisks");
        return 0;
    }
    return std::atoi(value);
}

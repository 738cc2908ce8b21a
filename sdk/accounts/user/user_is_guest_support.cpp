/*
 * Reports whether guest support is on, reading the setting once and keeping the answer for the
 * life of the process.
 */
#include <cstring>

#include "kivo_user.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int USERIIsGuestSupport(void)
{
    static int cached = -1;
    if (cached < 0) {
        char szValue[32] = "";
        // Only the exact text "no" gives 0; a missing key, a failed read or "No" gives 1.
        cached = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, "guestsupport", szValue, sizeof szValue, 0) > 0 &&
                         std::strcmp(szValue, "no") == 0
                     ? 0
                     : 1;
    }
    return cached;
}

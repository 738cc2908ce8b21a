/*
 * Tells how many more local users the configured maxaccounts limit allows.
 */
#include <cstdlib>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int KIVOUserGetAvailableNum(void)
{
    char szValue[33] = "";
    const int r = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, "maxaccounts", szValue, sizeof szValue, 0);
    if (r < 0)
        return -1;
    // 0 stands for no limit set as well as for a limit just reached.
    if (r == 0 || !szValue[0])
        return 0;
    const int n = KIVOUserTotalNum(KIVO_USER_LOCAL);
    if (n < 0)
        return -1;
    // Goes negative when the count exceeds the limit: 10 allowed and 12 present gives -2.
    return std::atoi(szValue) - n;
}

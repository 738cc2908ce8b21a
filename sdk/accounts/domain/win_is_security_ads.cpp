/*
 * Tells whether smb.conf's security value is exactly "ads", in lower case; a failed lookup gives
 * 0.
 */
#include <cstring>

#include "internal.h"
#include "kivo_domain.h"
#include "kvlib_file.h"

int KIVOWinIIsSecurityADS(void)
{
    char szValue[256] = "";
    return KVLIBCFileGetKeyValue(SZF_SMB_CONF, "security", szValue, sizeof szValue, 0) > 0 &&
           std::strcmp(szValue, "ads") == 0;
}

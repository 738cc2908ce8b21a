/*
 * Reads the Time Machine share's name from the settings file into the caller's buffer, returning 1
 * with the name, 0 when the key is missing or empty, and -1 on failure.
 */
#include <cstdio>
#include <cstring>

#include "kivo_afp.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int KIVOAFPTimeMachineGet(char *szBuf, int cbBuf)
{
    if (!szBuf || cbBuf <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    char share[492] = {};
    const int r = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, SZK_TIME_MACHINE_SHARE, share, sizeof share, 0);
    if (r < 0) {
        KIVO_LOG(LOG_ERR, "Failed to KVLIBCFileGetKeyValue 'time_machine_share', errno=0x%X", KVLIBCErrGet());
        return -1;
    }
    // szBuf is not written for 0 or -1, so a caller must test the result before using it.
    if (r == 0 || !*share) {
        KIVO_LOG(LOG_DEBUG, "key time_machine_share is not found");
        return 0;
    }
    // A name cut to the buffer would name another share.
    if (std::strlen(share) >= static_cast<size_t>(cbBuf)) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    std::snprintf(szBuf, cbBuf, "%s", share);
    return 1;
}

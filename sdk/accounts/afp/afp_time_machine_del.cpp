/*
 * Clears the Time Machine setting if it names the given share, whatever the case, then restarts
 * the advertiser. With no share or another one set, it succeeds and changes nothing.
 */
#include "internal.h"
#include "kivo_afp.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_settings.h"
#include "kvlib_unicode.h"

extern "C" int KIVOAFPTimeMachineDel(const char *szName)
{
    char current[492];
    const int r = kivo::afp::CurrentShare(szName, current, sizeof current);
    if (r < 0)
        return -1;
    if (r == 0 || KVLIBCUnicodeUTF8StrCaseCmp(szName, current) != 0)
        return 0;
    if (KVLIBCINFOSetKeyValue(SZK_TIME_MACHINE_SHARE, "") != 0) {
        KIVO_LOG(LOG_ERR, "Failed to KVLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X", KVLIBCErrGet());
        return -1;
    }
    return kivo::afp::RestartAdvertiser();
}

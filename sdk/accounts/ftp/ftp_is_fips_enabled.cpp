/*
 * Returns 1 when ftp_enable_fips is "yes", 0 otherwise, -1 when unreadable.
 */
#include <strings.h>

#include "internal.h"

extern "C" int KIVOFTPIsFipsEnabled(void)
{
    char value[16];
    if (!kivo::ftp::SettingGet("ftp_enable_fips", value, sizeof value))
        return -1;
    return strcasecmp(value, "yes") == 0 ? 1 : 0;
}

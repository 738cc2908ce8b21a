/*
 * Returns the FTP timeout in seconds, or the default when the setting is missing, unreadable or
 * out of range.
 */
#include <cstdlib>

#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int KIVOFTPTimeoutGet(void)
{
    char value[16];
    if (!kivo::ftp::SettingGet("ftptimeout", value, sizeof value) || !*value)
        return KIVO_FTP_TIMEOUT_DEFAULT;
    // Text without a number gives 0, which the range check refuses.
    const int seconds = std::atoi(value);
    if (seconds >= 1 && seconds <= KIVO_FTP_TIMEOUT_MAX)
        return seconds;
    KIVO_LOG(LOG_ERR, "FTP timeout setting %d is out of range, set it to default value to run ftpd.", seconds);
    return KIVO_FTP_TIMEOUT_DEFAULT;
}

/*
 * Delivers the device's serial number and the token derived from it. The custom serial comes
 * first, and the other one is read only if that fails or is empty. The token is made from the full
 * serial, before the copy for the caller is cut to cbSerial.
 */
#include <cstring>

#include "../internal.h"
#include "kivo_external.h"
#include "kivo_notify.h"

extern "C" int KIVODktokenGetToken(char *szSerial, int cbSerial, char *szToken, int cbToken)
{
    char serial[33] = {};
    if (KIVOCustomSerialNumberGet(serial, 32) != 0 || !serial[0]) {
        // Clears whatever the failed read may have left behind.
        std::memset(serial, 0, sizeof serial);
        if (KIVOSerialNumberGet(serial, 11) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to get serial number from flash. " KIVO_ERR_STATE_FMT,
                     KIVO_ERR_STATE_ARGS);
            return -1;
        }
    }
    if (KIVODktokenGenerateToken(serial, szToken, cbToken) != 0) {
        KIVO_LOG_FUNC(LOG_ERR, "KIVODktokenGenerateToken Failed");
        return -1;
    }
    kivo::notify::CopyOut(serial, szSerial, cbSerial);
    return 0;
}

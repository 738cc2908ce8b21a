// The FTP passive range is narrowed to 128 ports.
#include <cstdio>
#include <cstdlib>

#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

namespace {

// The key as a decimal number; a missing key is 0. false on a read error.
bool ReadPort(const char* szKey, long* pPort)
{
    // Zero-filled, so when nothing is stored strtol sees an empty string and gives 0.
    char szBuf[128] = {};
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, szKey, szBuf, sizeof szBuf, 0) < 0)
        return false;
    *pPort = strtol(szBuf, nullptr, 10);
    return true;
}

}  // namespace

extern "C" int UpdateFTPPassivePortRange(void)
{
    long low = 0, high = 0;
    if (!ReadPort("ftplowport", &low)) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileGetKeyValue(SZF_KIVO_INFO, SZK_FTP_LOW_PORT) fail");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    if (!ReadPort("ftphighport", &high)) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileGetKeyValue(SZF_KIVO_INFO, SZK_FTP_HIGH_PORT) fail");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    // Both ends count: 50000 to 50127 is 128 ports and stays, while 50000 to 50200 is 201 ports
    // and gets the new high port 50127. With both keys missing the count is 1 and nothing is
    // written.
    if (high - low + 1 > 128) {
        char szBuf[32];
        snprintf(szBuf, sizeof szBuf, "%ld", low + 127);
        // Just the high end moves, so the low port stays as set. A repeat then counts exactly 128
        // and writes nothing.
        if (KVLIBCINFOSetKeyValue("ftphighport", szBuf) != 0) {
            UPDT_STEP_LOG(LOG_ERR, "KVLIBCINFOSetKeyValue(SZK_FTP_HIGH_PORT, szBuf=[%s]) fail", szBuf);
            return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
        }
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}

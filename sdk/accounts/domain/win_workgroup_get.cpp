/*
 * Reads the workgroup from smb.conf into the caller's buffer.
 */
#include <cstring>

#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOWinWorkgroupGet(char *szOut, int cbOut)
{
    if (!szOut || cbOut <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::memset(szOut, 0, cbOut);
    if (KVLIBCFileGetKeyValue(SZF_SMB_CONF, "workgroup", szOut, cbOut, 0) < 0) {
        // A failed read may have left part of a value behind; the caller gets an empty string with
        // the -1.
        std::memset(szOut, 0, cbOut);
        KIVO_LOG(LOG_ERR, "Failed to get workgroup information.");
        return -1;
    }
    return 0;
}

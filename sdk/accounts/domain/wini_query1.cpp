/*
 * Reports from the global section of smb.conf which domain or workgroup the device is set to, and
 * whether that is a domain membership. It reads the file only and does not ask a controller. On
 * failure the caller's outputs stay untouched.
 */
#include <cstring>

#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kivo_smb.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"

extern "C" int WINIQuery1(char *szOut, int cbOut, int *pbDomain, int *pbRunSamba)
{
    if (!szOut || cbOut <= 0 || !pbDomain) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKVLIBSZHASH pHash = KVLIBCSzHashAlloc(1024);
    if (!pHash) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    int ret = -1;
    const char *szSecurity = nullptr, *szName = nullptr;
    // The call gets the address of pHash and may change the pointer, so the free at the end has to
    // use pHash as it is then.
    if (KVLIBCFileGetSection(SZF_SMB_CONF, "global", &pHash) < 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCFileGetSection failed [%X]!!", KVLIBCErrGet());
    } else if (!(szSecurity = KVLIBCSzHashGetValue(pHash, "security"))) {
        KIVO_LOG(LOG_ERR, "key [security] not found or error!!");
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
    } else if (std::strcmp(szSecurity, "ads") == 0 && !(szName = KVLIBCSzHashGetValue(pHash, "realm"))) {
        KIVO_LOG(LOG_ERR, "key [realm] not found or error!!");
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
    } else if (std::strcmp(szSecurity, "ads") != 0 && !(szName = KVLIBCSzHashGetValue(pHash, "workgroup"))) {
        KIVO_LOG(LOG_ERR, "key [workgroup] not found or error!!");
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
    } else {
        // For security=ads the name is the realm, for anything else the workgroup. So ads with
        // realm CORP.EXAMPLE gives that name and *pbDomain 1, while security=user gives the
        // workgroup and 0.
        std::memset(szOut, 0, cbOut);
        // After the clearing, at most cbOut - 1 bytes are copied, so a long name is cut but still
        // terminated.
        std::strncpy(szOut, szName, cbOut - 1);
        *pbDomain = std::strcmp(szSecurity, "domain") == 0 || std::strcmp(szSecurity, "ads") == 0;
        // pbRunSamba is the one output that may be null; the service is then not queried.
        if (pbRunSamba)
            *pbRunSamba = KIVOWinIsRunSamba();
        ret = 0;
    }
    // Reached on success and failure alike; szName must have been copied out by now.
    KVLIBCSzHashFree(pHash);
    return ret;
}

/*
 * Copies a service configuration file into the system or local services folder. It calls
 * KIVOServiceConfFileVerify first and steers by the error code left behind, because an existing
 * target is acceptable here while a missing source is not.
 */
#include "kivo_cxx/log.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_sdk_error.h"
#include "kivo_service_conf.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

extern "C" int KIVOServiceConfInstall(const char *szFile, int kind)
{
    const char *dir = kind == KIVO_SERVICE_CONF_SYSTEM  ? SZD_SERVICES_SYSTEM
                      : kind == KIVO_SERVICE_CONF_LOCAL ? SZD_SERVICES_LOCAL
                                                        : nullptr;
    // szFile reaches cp as a bare argument, where a leading '-' would be read as an option.
    if (!kivo::NotAnOption(szFile) || !dir) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KIVOServiceConfFileVerify(szFile, dir) == 0) {
        // The check also passes when the folder itself is missing; -p accepts one that exists.
        if (KVLIBCExec("/bin/mkdir", "-p", dir, nullptr, nullptr) != 0) {
            KVLIBC_ERR_SET(ERR_MKDIR_FAILED);
            KIVO_LOG_ERR_STATE(LOG_ERR, "mkdir fail for path %s", dir);
            return -1;
        }
    } else if (KVLIBCErrGet() == ERR_SERVICE_CONF_EXISTS) {
        // Cleared so that a successful overwrite does not leave the code set.
        KVLIBCErrSetCode(0);  // installed already: overwritten below
    } else if (KVLIBCErrGet() == ERR_NO_SUCH_FILE) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Source configure file does not exist (%s)", szFile);
        return -1;
    } else {
        KIVO_LOG_ERR_STATE(LOG_ERR, "install configue file fail! (%s)", szFile);
        return -1;
    }
    if (KVLIBCExec("/bin/cp", szFile, dir, nullptr, nullptr) != 0) {
        KVLIBC_ERR_SET(ERR_COPY_FAILED);
        KIVO_LOG_ERR_STATE(LOG_ERR, "install configue file fail! (%s)", szFile);
        return -1;
    }
    return 0;
}

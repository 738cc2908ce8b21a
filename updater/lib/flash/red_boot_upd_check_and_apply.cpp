#include <cstdlib>
#include <unistd.h>

#include "flash.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVORedBootUpdCheckAndApply(void)
{
    if (::access(SZ_UPDT_BOOTLOADER_SCRIPT, F_OK) != 0) {
        KIVO_LOG(LOG_INFO, "%s(%d):No %s, skip bootloader update", __func__, __LINE__,
                 SZ_UPDT_BOOTLOADER_SCRIPT);
        return 0;
    }
    // A fixed command line: the script's name never comes from outside.
    const char* const szCmd = "/bin/sh " SZ_UPDT_BOOTLOADER_SCRIPT;
    const int status = std::system(szCmd);
    if (status < 0) {
        KIVO_LOG(LOG_ERR, "%s(%d):Execute %s Error", __func__, __LINE__, szCmd);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return status;
    }
    // The script's own exit status is the package's business.
    return 0;
}

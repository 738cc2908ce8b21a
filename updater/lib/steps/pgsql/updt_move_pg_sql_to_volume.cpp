// A copy of the database directory on a volume, for the service to use.
#include "steps/common/step_log.h"
#include "steps/pgsql/pgsql_steps.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kivo_copy.h"
#include "kivo_service_link.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"

extern "C" int UPDTMovePgSQLToVolume(const char* szVolume)
{
    using namespace kivo::updt::pgsql;
    if (!szVolume)
        return -1;
    char szHome[4096];
    std::snprintf(szHome, sizeof(szHome), "%s/%s", szVolume, "@database");
    if (KIVOShareSetDestFolder(szHome, 1, 0755) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "[%X] Failed to prepare dir = %s", KVLIBCErrGet(), szHome);
        return -1;
    }
    if (::chown(szHome, 1024, 100) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to chown to admin : %s , errno=%s", szHome, std::strerror(errno));
        return -1;
    }
    const std::string target = std::string(szHome) + "/pgsql";
    // The system partition's copy stays: the link decides which one is used.
    KIVOCOPYOPTION opt;
    std::memset(&opt, 0, sizeof(opt));
    opt.blOverwrite = 1;
    opt.blAbortOnError = 1;
    opt.blKeepOwner = 1;
    if (KIVOFileCopyDirectory(kSystemDir, target.c_str(), &opt) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to move pgsql to %s", target.c_str());
        return -1;
    }
    KIVOServiceLinkSet(kServiceId, target.c_str());
    return 0;
}

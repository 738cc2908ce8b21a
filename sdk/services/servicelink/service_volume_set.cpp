#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

extern "C" int KIVOServiceVolumeSet(const KIVOSERVICEINFO *psInfo, const char *szSharePath)
{
    if (!KVLIBC_CHECK_ARG(psInfo, "((void *)0) != psInfo") ||
        !KVLIBC_CHECK_ARG(szSharePath, "((void *)0) != szSharePath") ||
        !KVLIBC_CHECK_ARG(*szSharePath, "0 != *szSharePath"))
        return -1;
    switch (psInfo->shareKind) {
    case KIVO_SERVICE_SHARE_HIDDEN:
    case KIVO_SERVICE_SHARE_DATABASE:
        if (kivo::servicelink::PrepareServiceDir(szSharePath) != 0) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to prepare path [%s]", szSharePath);
            return -1;
        }
        return 0;
    case KIVO_SERVICE_SHARE_SHARE:
        // The default share is stored by the share writer, which this library
        // does not hold yet: refuse rather than answer a share that is not there.
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        KIVO_LOG(LOG_ERR, "[%X] failed to Set share", KVLIBCErrGet());
        return -1;
    default:
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
}

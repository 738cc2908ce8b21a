/*
 * Gives a service its place on a volume. Hidden and database kinds only need a directory prepared
 * at the path, whereas a share kind gets a shared folder record built with default access lists
 * and stored, after which the file services are reloaded. The arguments are checked before the
 * kind is looked at, and an unknown kind fails with ERR_BAD_PARAMETERS.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_fs.h"
#include "kivo_sdk_error.h"
#include "kivo_service.h"
#include "kivo_share.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"

namespace {

// The share a share-kind service keeps its data in, made on first placement.
int DefaultShareSet(const KIVOSERVICEINFO &svc, const char *szSharePath)
{
    // Recordings are written by the service itself: users only read them.
    const bool surveillance = svc.id == KIVO_SERVICE_ID_SURVEILLANCE;
    // Zeroed first, so that members not set below are zero or null when KIVOShareAlloc reads them.
    KIVOSHARE fields{};
    fields.szName = const_cast<char *>(svc.szName);
    fields.szComment = const_cast<char *>("System default shared folder");
    fields.szPath = const_cast<char *>(szSharePath);
    fields.szDenyList = const_cast<char *>("");
    fields.szRWList = const_cast<char *>(surveillance ? "" : "admin");
    fields.szROList = const_cast<char *>(surveillance ? "admin" : "");
    fields.fType = surveillance ? KIVO_SHARE_GUEST_READ : KIVO_SHARE_GUEST_RW;
    fields.browseable = 1;
    fields.ftpFlags = 0;
    fields.statusFlags = KIVOShareNameFlagsGet(svc.szName);
    kivo::BlockOwner<KIVOSHARE, KIVOShareFree> share(KIVOShareAlloc(&fields));
    // A share that exists already is accepted, so a repeated placement still reloads the file
    // services and returns 0.
    if (!share || (KIVOShareSet(nullptr, share.get(), nullptr) != 0 && KVLIBCErrGet() != ERR_SHARE_EXISTS)) {
        KIVO_LOG(LOG_ERR, "[%X] failed to Set share", KVLIBCErrGet());
        return -1;
    }
    KIVOServiceFileServicesReload();
    return 0;
}

}  // namespace

extern "C" int KIVOServiceVolumeSet(const KIVOSERVICEINFO *psInfo, const char *szSharePath)
{
    // The order matters: the path is dereferenced only once both pointers have passed.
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
        return DefaultShareSet(*psInfo, szSharePath);
    default:
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
}

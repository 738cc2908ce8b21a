/*
 * Removes what a service keeps on a volume. A share-kind service loses its default share together
 * with the data through KIVOShareDelete, while a hidden or database folder is resolved to its real
 * path, checked against the two places such a folder may stand, and then deleted by rm. The check
 * has to run on the resolved path, since that same string is what rm receives.
 */
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_sdk_error.h"
#include "kivo_service.h"
#include "kivo_share.h"
#include "kivo_share_delete.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_mresult.h"

namespace {

std::string Base(const std::string &p)
{
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// A directory counts as mounted when its device number differs from that of its parent folder. A
// plain directory such as "/volume9" on the root file system shares the device of "/" and is
// refused.
bool IsMountPoint(const std::string &dir)
{
    struct stat st, up;
    return dir.rfind("/volume", 0) == 0 && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           stat(kivo::FolderOf(dir).c_str(), &up) == 0 && st.st_dev != up.st_dev;
}

// The link may point anywhere; only the service's own folder right on a
// mounted volume may be removed.
bool IsOwnServiceFolder(const KIVOSERVICEINFO &svc, const std::string &real)
{
    // With szName "web", a hidden service must resolve to "/volume1/@web" and a database service
    // to "/volume1/@database/web"; another name or one more level in between fails.
    if (svc.shareKind == KIVO_SERVICE_SHARE_HIDDEN)
        return Base(real) == std::string("@") + svc.szName && IsMountPoint(kivo::FolderOf(real));
    const std::string db = kivo::FolderOf(real);
    return Base(real) == svc.szName && Base(db) == "@database" && IsMountPoint(kivo::FolderOf(db));
}

// The default share goes with its data; the file services then drop it.
int DefaultShareRemove(const KIVOSERVICEINFO &svc)
{
    kivo::BlockOwner<KVLIBMRESULT, KVLIBCMResultFree> result(KVLIBCMResultAlloc());
    if (!result)
        return -1;
    kivo::BlockOwner<KIVOSHARE, KIVOShareFree> share;
    if (KIVOShareGet(svc.szName, share.addr()) != 0 || !share) {
        KIVO_LOG(LOG_ERR, "[%X]KIVOShareGetCaseLess , ShareName=%s", KVLIBCErrGet(), svc.szName);
        KVLIBC_ERR_SET(ERR_SHARE_NOT_FOUND);
        return -1;
    }
    // KIVOShareDelete takes an array of names, and the clean flag of 1 makes the data go with the
    // share.
    char *names[] = {share.get()->szName};
    if (KIVOShareDelete(names, 1, 1, result.addr()) != 0) {
        KIVO_LOG(LOG_ERR, "[%X] Failed to remove share %s", KVLIBCErrGet(), share.get()->szName);
        return -1;
    }
    KIVOServiceFileServicesReload();
    return 0;
}

}  // namespace

extern "C" int KIVOServiceVolumeRemove(const KIVOSERVICEINFO *pService)
{
    if (!pService) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (pService->shareKind == KIVO_SERVICE_SHARE_SHARE)
        return DefaultShareRemove(*pService);
    if (pService->shareKind != KIVO_SERVICE_SHARE_HIDDEN && pService->shareKind != KIVO_SERVICE_SHARE_DATABASE) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct stat st;
    // No target, or one that is no directory, means there is nothing to remove and counts as
    // success.
    if (!pService->szLinkTarget[0] || stat(pService->szLinkTarget, &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    char real[PATH_MAX];
    if (!realpath(pService->szLinkTarget, real) || !IsOwnServiceFolder(*pService, real)) {
        KVLIBC_ERR_SET(ERR_NOT_SHARE_PATH);
        KIVO_LOG(LOG_ERR, "Failed to rmdir : %s", pService->szLinkTarget);
        return -1;
    }
    const int status = KVLIBCExec("/bin/rm", "-Rf", real, nullptr, nullptr);
    if (status != 0) {
        KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
        KIVO_LOG(LOG_ERR, "Failed to rmdir : %s", real);
        return -1;
    }
    return 0;
}

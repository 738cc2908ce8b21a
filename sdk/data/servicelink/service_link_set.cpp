#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"

namespace {

// "/var/services" must be a folder; whatever else stands there goes first.
// Removed in process rather than by a shell, and made 0755 whatever the
// caller's umask: every daemon reaches its data through it.
int EnsureLinkFolder()
{
    struct stat st;
    if (stat(SZD_SERVICES_LINKS, &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    std::error_code ec;
    std::filesystem::remove_all(SZD_SERVICES_LINKS, ec);
    if (mkdir(SZD_SERVICES_LINKS, 0755) != 0 && errno != EEXIST) {
        KVLIBC_ERR_SET(errno == ENOSPC ? ERR_NO_SPACE : ERR_MKDIR_FAILED);
        KIVO_LOG_FN(LOG_ERR, "Failed to mkdir : %s", SZD_SERVICES_LINKS);
        return -1;
    }
    chmod(SZD_SERVICES_LINKS, 0755);
    return 0;
}

}  // namespace

extern "C" int KIVOServiceLinkSet(int id, const char *szTarget)
{
    if (!szTarget || !*szTarget) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    KIVOSERVICEINFO info;
    if (KIVOServiceSettingGet(id, &info) < 0) {
        KIVO_LOG_FN(LOG_ERR, "[%X] Failed to get service info : id = %d", KVLIBCErrGet(), id);
        return -1;
    }
    if (EnsureLinkFolder() != 0)
        return -1;
    unlink(info.szLink);
    if (symlink(szTarget, info.szLink) != 0) {
        KIVO_LOG_FN(LOG_ERR, "Failed to create link of %s for share=%s", info.szLink, szTarget);
        return -1;
    }
    return 0;
}

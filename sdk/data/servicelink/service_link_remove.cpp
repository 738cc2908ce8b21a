/*
 * Removes the link of a service and leaves the data it points to alone. A link that is already
 * gone counts as success.
 */
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOServiceLinkRemove(int id)
{
    KIVOSERVICEINFO info;
    if (KIVOServiceSettingGet(id, &info) < 0) {
        KIVO_LOG_FN(LOG_ERR, "[%X] Failed to get service info : id = %d", KVLIBCErrGet(), id);
        return -1;
    }
    struct stat st;
    // lstat looks at the link itself, so a link whose target is missing is still found and
    // removed.
    if (lstat(info.szLink, &st) != 0)
        return 0;
    if (unlink(info.szLink) != 0) {
        if (errno == ENOENT)
            KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
        KIVO_LOG_FN(LOG_ERR, "[%X] unlink : %s", KVLIBCErrGet(), info.szLink);
        return -1;
    }
    return 0;
}

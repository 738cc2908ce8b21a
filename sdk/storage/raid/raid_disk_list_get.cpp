/*
 * Collects the members of an array by globbing its sysfs directories and pushing a node for each
 * onto *ppHead. The list is not reset first, so *ppHead must be null or a valid list on entry. A
 * member that cannot be read is logged and left out, and the result is still 0.
 */
#include <glob.h>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVORaidDiskListGet(const char *szMdPath, PRAID_DISK_LIST *ppHead)
{
    using namespace kivo::storage::raid;
    if (!szMdPath || !ppHead) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int num = 0;
    if (!MdNumber(szMdPath, &num)) {
        KIVO_LOG(LOG_ERR, "invalide path %s, errno=%m", szMdPath);
        KVLIBC_ERR_SET(ERR_RAID_NOT_MD);
        return -1;
    }
    const std::string pattern = "/sys/block/md" + std::to_string(num) + "/md/dev-*";
    glob_t g = {};
    const int rc = ::glob(pattern.c_str(), 0, nullptr, &g);
    // No directory at all is a success that leaves the list as it was.
    if (rc == GLOB_NOMATCH) {
        globfree(&g);
        return 0;
    }
    if (rc != 0) {
        KIVO_LOG(LOG_ERR, "failed to glob '%s', errno=%m", pattern.c_str());
        KVLIBC_ERR_SET(ERR_RAID_REQUEST);
        globfree(&g);
        return -1;
    }
    // Each member goes in front: the head is the greatest directory name.
    for (size_t i = 0; i < g.gl_pathc; ++i) {
        PRAID_DISK_LIST node = nullptr;
        if (RaidDiskCreate(g.gl_pathv[i], &node) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to create disk info from %s ,errno=0X%X", g.gl_pathv[i], KVLIBCErrGet());
            // A member left out here is not counted as in sync, so KIVORaidDecideStatus sees it as
            // missing.
            continue;
        }
        KIVORaidDiskListPush(ppHead, node);
    }
    globfree(&g);
    return 0;
}

/*
 * Writes 0 to the writebio attribute of the RAID 5 and RAID 6 arrays under the volume that holds a
 * share. The share path is resolved to its volume, the volume to a space record, and that record's
 * RAID list is walked. The result is 0 also when no array matches, and -1 at the first failure.
 */
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_space.h"

namespace kivo::shareset {

int ShareWriteBioCheckAndSet(const char *szSharePath)
{
    char volume[4095];
    if (KIVOShareVolPathGet(szSharePath, volume, sizeof volume) != 0) {
        KIVO_LOG(LOG_ERR, "can't get volume path of share:[%s] ", szSharePath);
        return -1;
    }
    SPACE_FILTER filter{};
    filter.szReference = volume;
    PSPACE_INFO pList = nullptr;
    if (KIVOSpaceInfoEnum(&filter, &pList) <= 0 || !pList) {
        KIVO_LOG(LOG_ERR, "Failed to get space info of path[%s]", volume);
        KIVOSpaceInfoListFree(pList);
        return -1;
    }
    int ret = 0;
    for (PRAID_LIST p = pList->pRaids; p; p = p->pNext) {
        if (!p->pInfo || !(p->pInfo->level & (RAID_LEVEL_5 | RAID_LEVEL_6)))
            continue;
        // Written directly: the attribute takes "0", no shell is needed.
        const std::string attr = "/sys/block/md" + std::to_string(p->pInfo->mdNum) + "/md/writebio";
        // Built for the log line alone; nothing runs it.
        const std::string cmd = "/bin/echo 0 > " + attr;
        kivo::UniqueFd fd(::open(attr.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd || ::write(fd.get(), "0\n", 2) != 2) {
            KIVO_LOG(LOG_ERR, "Failed to modify [%s]", cmd.c_str());
            ret = -1;
            // Arrays already set stay set, and the later ones are not tried.
            break;
        }
    }
    KIVOSpaceInfoListFree(pList);
    return ret;
}

}  // namespace kivo::shareset

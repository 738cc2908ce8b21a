/*
 * Clears what a volume group leaves behind in the device tree: first the mapper entries of its
 * volumes through dmsetup, then its directory under /dev. Failures are logged at most, since
 * nothing is returned.
 */
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_exec.h"

extern "C" void KIVOLvmRemoveDev(const char *szVGPath)
{
    using namespace kivo::storage::lvm;
    if (!szVGPath || !kivo::storage::StartsWith(szVGPath, "/dev/vg"))
        return;
    LVM_PATH_INFO info;
    if (KIVOLvmPathParse(szVGPath, &info) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to parse '%s'", szVGPath);
        return;
    }
    // "vg1-" and never "vg10-": the dash ends the group's name.
    char prefix[80];
    std::snprintf(prefix, sizeof prefix, "vg%d-", info.vgNum);
    if (kivo::UniqueDir d{::opendir("/dev/mapper")}) {
        while (dirent *e = ::readdir(d.get()))
            if (std::strncmp(e->d_name, prefix, std::strlen(prefix)) == 0)
                KVLIBCExec(kDmsetup, "remove", e->d_name, nullptr, nullptr);
    } else {
        KIVO_LOG(LOG_ERR, "Failed to opendir %s, errno=%m", "/dev/mapper");
    }
    // The path is the one rebuilt from the parsed number, so for "/dev/vg1/lv1" the whole
    // "/dev/vg1" goes.
    if (KVLIBCExec(kRm, "-rf", info.szVGPath, nullptr, nullptr) != 0)
        KIVO_LOG(LOG_ERR, "Failed to rm -rf '%s'", info.szVGPath);
}

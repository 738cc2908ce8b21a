/*
 * Tears down the LVM stack on a physical volume from the top: file systems mounted from devices
 * whose path starts with the volume's path plus an s, those devices, then the volume itself, its
 * group and the physical volume. A removal step that fails is logged and the next one still runs,
 * so 0 does not prove that everything is gone.
 */
#include <mntent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/run_tool.h"
#include "kvlib_exec.h"

extern "C" int KIVOLvmRmLvPath(const char *szPVPath)
{
    using namespace kivo::storage::lvm;
    if (!kivo::NotAnOption(szPVPath))
        return -1;
    char szLV[512];
    // Without a volume path for this device there is nothing to take down.
    if (KIVOLvmGetLvPath(szPVPath, szLV, sizeof szLV) != 0)
        return 0;
    const std::string prefix = std::string(szLV) + "s";
    FILE *mounts = ::setmntent("/proc/mounts", "r");
    if (!mounts) {
        KIVO_LOG(LOG_ERR, "Failed to open %s", "/proc/mounts");
        return -1;
    }
    struct Mount {
        std::string dev, dir;
    };
    // Entries are copied because getmntent reuses its storage, and the list is complete before the
    // first umount changes the mount table.
    std::vector<Mount> found;
    while (mntent *m = ::getmntent(mounts))
        if (std::string(m->mnt_type) != "aufs" && kivo::storage::StartsWith(m->mnt_fsname, prefix))
            found.push_back({m->mnt_fsname, m->mnt_dir});
    ::endmntent(mounts);
    for (const auto &m : found) {
        if (KVLIBCExec(kUmount, "-f", "-k", m.dir.c_str(), nullptr) != 0)
            KIVO_LOG(LOG_ERR, "Failed to %s", ("/bin/umount -f -k " + m.dir).c_str());
        ::sleep(1);
        // rmdir takes only an empty directory, so a file system that stayed mounted keeps its
        // contents.
        if (::rmdir(m.dir.c_str()) != 0)
            KIVO_LOG(LOG_ERR, "Failed to rmdir(%s)", m.dir.c_str());
        if (KVLIBCExec(kLvremove, "-f", m.dev.c_str(), nullptr, nullptr) != 0)
            KIVO_LOG(LOG_ERR, "Failed to %s", ("/sbin/lvremove -f " + m.dev).c_str());
    }
    if (KVLIBCExec(kLvremove, "-f", szLV, nullptr, nullptr) != 0)
        KIVO_LOG(LOG_ERR, "Failed to %s", (std::string("/sbin/lvremove -f ") + szLV).c_str());
    const std::string lv(szLV);
    const size_t slash = lv.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        KIVO_LOG(LOG_ERR, "szLVPath=[%s]", szLV);
        return -1;
    }
    // "/dev/vg1/lv1" is cut to "/dev/vg1".
    const std::string vg = lv.substr(0, slash);
    if (KVLIBCExec(kVgremove, "-f", vg.c_str(), nullptr, nullptr) != 0)
        KIVO_LOG(LOG_ERR, "Failed to %s", ("/sbin/vgremove -f " + vg).c_str());
    if (KVLIBCExec(kPvremove, "-f", szPVPath, nullptr, nullptr) != 0)
        KIVO_LOG(LOG_ERR, "Failed to %s", (std::string("/sbin/pvremove -f ") + szPVPath).c_str());
    return 0;
}

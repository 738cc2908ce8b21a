#include <cstring>
#include <string>
#include <string_view>

#include "../util/internal.h"
#include "kivo_cxx/command.h"
#include "kivo_cxx/log.h"
#include "kivo_pool_meta.h"
#include "kivo_space_lock.h"
#include "kvlib_exec.h"

namespace {

// What LVM allows in a volume's name; "", "." and ".." would make the forced
// removal's paths name the group's folder or /dev itself.
bool LvmName(std::string_view n)
{
    if (n.empty() || n == "." || n == "..")
        return false;
    for (char c : n)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '_' ||
              c == '.' || c == '-'))
            return false;
    return true;
}

// The device nodes of a volume that lvremove left behind; true when the
// mapper node went.
bool ForceRemove(const char* szVGPath, const std::string& name)
{
    if (!kivo::storage::StartsWith(szVGPath, "/dev") || std::strlen(szVGPath) <= 5) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return false;
    }
    const std::string node = std::string(szVGPath) + "/" + name;
    KVLIBCExec("/bin/rm", "-rf", node.c_str(), nullptr, nullptr);
    const std::string mapper = "/dev/mapper/" + std::string(szVGPath + 5) + "-" + name;
    return kivo::RunToFile({"/sbin/dmsetup", "remove", mapper}, "/var/log/dmsetup_remove_log") == 0;
}

}  // namespace

extern "C" int KIVOSpacePoolLVDelete(const char *szVGPath, const char *szLV)
{
    if (!szVGPath || !szLV) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const std::string name(kivo::storage::BaseName(szLV));
    if (!LvmName(name)) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const int sem = KIVOSpaceLock(KIVO_SPACE_LOCK_LVM_VG, 10);
    if (sem < 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "lock 'storage manager failed, kivoerr=");
        return -1;
    }
    bool removed = KIVOLvmLvRemove(szVGPath, name.c_str()) == 0;
    if (!removed) {
        STORAGE_LOG(LOG_ERR, "failed to remove lv '%s' of space: %s", name.c_str(), szVGPath);
        removed = ForceRemove(szVGPath, name);
    }
    // The description goes only with the volume: a volume that stayed keeps it.
    if (removed && KIVOSpacePoolMetaDelete(szVGPath, name.c_str()) != 0)
        STORAGE_LOG(LOG_ERR, "failed to delete meta of lv '%s' of space: %s", name.c_str(), szVGPath);
    KIVOSpaceUnlock(sem);
    return removed ? 0 : -1;
}

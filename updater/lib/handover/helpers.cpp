/*
 * Tests paths, deletes the hand-over files of a volume and turns name slots into paths. Deletion
 * is best effort: a failure is logged and the remaining files are still tried.
 */
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_exec.h"

namespace updt::handover {

// lstat does not follow links, so a dangling link counts as present and gets removed too. Any
// lstat failure, not only a missing path, gives false.
bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void RemoveUpgradeFilesOf(const char *szVolume)
{
    const std::string vol(szVolume);
    for (const char *name : {SZF_UPDT_VOL_ARCHIVE_OLD, SZF_UPDT_VOL_ARCHIVE}) {
        const std::string path = vol + "/" + name;
        if (Exists(path) && unlink(path.c_str()) != 0)
            KIVO_LOG(LOG_ERR, "unlink %s fail [%m]", path.c_str());
    }
    const std::string packages = vol + "/" + SZF_UPDT_VOL_PACKAGES;
    if (Exists(packages) && KVLIBCExec("/bin/rm", "-rf", packages.c_str(), nullptr, nullptr) != 0)
        KIVO_LOG(LOG_ERR, "remove %s fail [%m]", packages.c_str());
}

// Name 2 starts at byte 128. A name that fills its slot has no closing NUL, and strnlen keeps it
// from running into the next one. The caller keeps i within the list.
std::string SlotName(const char *szNameSlots, int i)
{
    const char *slot = szNameSlots + static_cast<std::size_t>(i) * UPDT_PATCH_NAME_SLOT;
    return std::string(slot, strnlen(slot, UPDT_PATCH_NAME_SLOT));
}

// In "/tmp/p", "a" becomes "/tmp/p/a"; an absolute name is returned unchanged, and so is a
// relative one when getcwd fails.
std::string FromCurrentDir(const std::string &name)
{
    if (!name.empty() && name.front() == '/')
        return name;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return name;
    return std::string(cwd) + "/" + name;
}

}  // namespace updt::handover

/*
 * Unmounts network and optical mounts at a path, or below it with FS_UNMOUNT_BELOW. Targets are
 * collected from the mount table first and then removed one by one with kivomount. Finding nothing
 * to remove counts as success.
 */
#include <cstring>
#include <string>
#include <vector>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_fs.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

using namespace kivo::storage;

extern "C" int KIVOFSIsoRemoteUnmount(const char *szPath, int typeMask, int mode)
{
    if (!szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Only remote and optical mounts are removed here.
    const int mask = typeMask & ((1 << FS_TYPE_CIFS) | (1 << FS_TYPE_ISO9660) | (1 << FS_TYPE_UDF));
    if (mask == 0)
        return 0;
    if (std::strlen(szPath) >= 4095) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::string path(szPath);
    // Mount table entries carry no trailing slash, so "/mnt/iso/" is shortened to match
    // "/mnt/iso". A lone "/" is kept.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::vector<MountEntry> table;
    if (!ReadMountTable(&table, false)) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    std::vector<std::string> targets;
    for (const auto &e : table) {
        if (!(FsTypeBit(e.type) & mask))
            continue;
        if (mode == FS_UNMOUNT_BELOW) {
            if (PathHolds(path, e.dir))
                targets.push_back(e.dir);
        } else if (e.dir == path) {
            // In this mode the first exact match is the single target.
            targets.push_back(e.dir);
            break;
        }
    }
    for (const auto &mp : targets) {
        if (KVLIBCExec("/usr/kivo/bin/kivomount", "--remove", mp.c_str(), nullptr, nullptr) != 0) {
            KIVO_LOG(LOG_ERR, "Fail to umount %s[0x%04X %s:%d]", mp.c_str(), KIVO_ERR_STATE_ARGS);
            // The first failure ends the run; mounts removed before it stay removed.
            return -1;
        }
    }
    return 0;
}

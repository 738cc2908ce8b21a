/*
 * Fills one record for each listed mount point that is found in the mount table and has a known
 * file system type. The result array runs parallel to the list, with null where nothing was found,
 * so callers must walk it by list length and not by the returned count.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/vfs.h>
#include <vector>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

using namespace kivo::storage;

extern "C" int FSInfoGetAll(PKVLIBSZLIST pList, PFS_INFO **prgpFSInfo)
{
    if (!pList || !prgpFSInfo) {
        KIVO_LOG(LOG_ERR, "null input found in FSInfoGetAll()");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *prgpFSInfo = nullptr;
    std::vector<MountEntry> table;
    if (!ReadMountTable(&table)) {
        KIVO_LOG(LOG_ERR, "Failed to open /proc/mounts, errno=%m");
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    const int nItem = pList->nItem;
    // An empty list still allocates one element, so a null pointer here can only mean that memory
    // ran out.
    auto **slots = static_cast<PFS_INFO *>(std::calloc(nItem > 0 ? static_cast<size_t>(nItem) : 1, sizeof(PFS_INFO)));
    if (!slots) {
        KIVO_LOG(LOG_ERR, "Failed to calloc for FS_INFO pointer array");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    auto freeAll = [&] {
        for (int i = 0; i < nItem; ++i)
            std::free(slots[i]);
        std::free(slots);
    };
    int last = 0;
    for (const auto &e : table) {
        // Mount tables list related mounts together: search on from the last match.
        int slot = -1;
        for (int k = 0; k < nItem; ++k) {
            // With three items and last at 2, the order tried is 2, 0, 1. An empty list never
            // enters the loop, so the modulo cannot divide by zero.
            const int i = (last + k) % nItem;
            const char *item = KVLIBCSzListGet(pList, i);
            if (item && e.dir == item) {
                slot = i;
                break;
            }
        }
        if (slot < 0)
            continue;
        last = slot;
        // A directory mounted over again appears more than once in the table, and the later entry
        // replaces the earlier record.
        std::free(slots[slot]);
        slots[slot] = static_cast<PFS_INFO>(std::calloc(1, sizeof(FS_INFO)));
        PFS_INFO p = slots[slot];
        if (!p) {
            KIVO_LOG(LOG_ERR, "Failed to calloc for %s", e.dir.c_str());
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            freeAll();
            return -1;
        }
        CopyCut(p->szMountPoint, sizeof p->szMountPoint, e.dir);
        CopyCut(p->szDevice, sizeof p->szDevice, e.fsname);
        p->access = StartsWith(e.opts, "ro") ? FS_ACCESS_RO : FS_ACCESS_RW;
        struct statfs sfs;
        if (::statfs(e.dir.c_str(), &sfs) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to statfs %s", e.dir.c_str());
            std::free(p);
            slots[slot] = nullptr;
            // One mount point that cannot be queried leaves its slot null without failing the
            // others.
            continue;
        }
        p->ullAvail = static_cast<unsigned long long>(sfs.f_bavail) * static_cast<unsigned long long>(sfs.f_bsize);
        p->ullTotal = static_cast<unsigned long long>(sfs.f_blocks) * static_cast<unsigned long long>(sfs.f_bsize);
        // ext3 and ext4 share the same magic number in f_type, so ext4 has to be recognised by its
        // name in the mount table.
        p->fsType = e.type == "ext4" ? FS_TYPE_EXT4 : FsTypeFromMagic(static_cast<unsigned long>(sfs.f_type));
        if (p->fsType == FS_TYPE_UNKNOWN) {
            std::free(p);
            slots[slot] = nullptr;
        }
    }
    int count = 0;
    for (int i = 0; i < nItem; ++i)
        count += slots[i] != nullptr;
    *prgpFSInfo = slots;
    return count;
}

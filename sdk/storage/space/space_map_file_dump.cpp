/*
 * Rebuilds the list of spaces from what the machine shows now and writes it as the mapping file, a
 * dated history copy and a metadata file. Arrays are the main source: each gets a block, read from
 * it or derived from its volume group, which sets the type, path and reference of the new space.
 * Arrays of one group are gathered under one space, and an array that shows too little is matched
 * to an entry of the current mapping. That mapping must therefore stay in place until the list is
 * complete; only then does WriteFiles replace it, under the space lock.
 */
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_disk.h"
#include "kivo_fs.h"
#include "kivo_pool_meta.h"
#include "kivo_space_block.h"
#include "kivo_space_map.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"

using kivo::storage::CopyCut;

namespace {

// Owns all that one dump gathers, so any early return frees it. The spaces hold their own copies
// of arrays and groups, which is why the lists can be freed independently.
struct Lists {
    PSPACE_INFO spaces = nullptr;
    PSPACE_META metas = nullptr;
    PLVM_VG_SB_LIST groups = nullptr;
    PRAID_LIST arrays = nullptr;
    PKIVO_BLOCK block = nullptr;
    ~Lists()
    {
        KIVOSpaceInfoListFree(spaces);
        KIVOSpaceMetaListFree(metas);
        KIVOLvmVgSbListFree(groups);
        KIVORaidListFree(arrays);
        KIVOSpaceBlockFree(block);
    }
};

// Lists the data partition as /volume1 on a device without RAID support. Returns 1 when it was
// added, 0 when the partition or a known file system is absent, and -1 on error, so the caller can
// add the result to its count.
int PlainDiskSpace(Lists &l)
{
    char szDev[64];
    if (KIVODiskFirstDataDevicePathGet(szDev, sizeof szDev) != 0) {
        STORAGE_LOG(LOG_ERR, "unable to get data partition");
        return -1;
    }
    if (KIVODiskIsExist(szDev) != 1 || KIVOFSGetExtTypeByDev(szDev) == -1) {
        STORAGE_LOG(LOG_DEBUG, "%s not exist or kivo block not found", szDev);
        return 0;
    }
    PSPACE_INFO s = KIVOSpaceInfoAlloc();
    if (!s) {
        STORAGE_LOG(LOG_ERR, "Failed to alloc space file obj");
        return -1;
    }
    s->type = SPACE_TYPE_VOLUME;
    CopyCut(s->szPath, sizeof s->szPath, szDev);
    CopyCut(s->szContainerPath, sizeof s->szContainerPath, szDev);
    CopyCut(s->szReference, sizeof s->szReference, "/volume1");
    // Until the push succeeds the space belongs to this function, hence the free on failure.
    if (KIVOSpaceInfoPush(&l.spaces, s) != 0) {
        STORAGE_LOG(LOG_ERR, "Failed to push map object");
        KIVOSpaceInfoListFree(s);
        return -1;
    }
    return 1;
}

// Keeps a space from being listed twice when several of its arrays lead to the same old entry.
bool InList(const Lists &l, const char *szPath)
{
    for (PSPACE_INFO s = l.spaces; s; s = s->pNext)
        if (std::strcmp(s->szPath, szPath) == 0)
            return true;
    return false;
}

bool HasArray(const SPACE_INFO &s, const char *szMd)
{
    for (PRAID_LIST r = s.pRaids; r; r = r->pNext)
        if (r->pInfo && std::strcmp(r->pInfo->szPath, szMd) == 0)
            return true;
    return false;
}

// A space of the current mapping on this array, when the machine does not
// show enough to build it anew.
PSPACE_INFO Reuse(const Lists &l, const char *szMd)
{
    PSPACE_INFO pools = nullptr, others = nullptr, taken = nullptr;
    // Reads the mapping file of the previous dump, which has not been replaced at this point.
    if (KIVOSpaceInfoEnumByType(SPACE_TYPE_POOL, &pools) < 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "failed to enum pool.");
        return nullptr;
    }
    for (PSPACE_INFO p = pools; p && !taken; p = p->pNext)
        if (HasArray(*p, szMd)) {
            // If two arrays of a pool both need their old entry, the first takes the pool and the
            // second finds it listed and adds nothing.
            if (!InList(l, p->szPath)) {
                // Taken out of its list, so that freeing the list below leaves this entry alive.
                taken = KIVOSpaceSplitFromList(&pools, p);
                CopyCut(taken->szReference, sizeof taken->szReference, "@storage_pool");
            }
            break;
        }
    if (!taken && KIVOSpaceInfoEnumByType(SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI, &others) < 0)
        KIVO_LOG_ERR_STATE(LOG_ERR, "failed to enum volume/Lun.");
    // Only spaces that are their own container qualify; a volume inside a pool is covered by the
    // pool's entry.
    for (PSPACE_INFO p = others; p && !taken; p = p->pNext)
        if (HasArray(*p, szMd) && std::strcmp(p->szContainerPath, p->szPath) == 0 && !InList(l, p->szPath)) {
            taken = KIVOSpaceSplitFromList(&others, p);
            break;
        }
    KIVOSpaceInfoListFree(pools);
    KIVOSpaceInfoListFree(others);
    if (taken && taken->pVg) {
        // The group's state is what the machine shows now.
        PLVM_VG_SB live = nullptr;
        const LVM_VG_SEARCH_CRITERIA c = {taken->pVg->szUUID, nullptr};
        // A group that is not found is marked as not normal, and its sizes stay as the old mapping
        // had them.
        taken->pVg->blNormal = KIVOLvmVgSbListSearch(l.groups, &c, &live) == 1;
        if (live) {
            taken->pVg->ullTotalSize = live->ullSize;
            taken->pVg->ullFreeSize = live->ullFree;
            taken->pVg->ullPESize = live->ullExtentSize;
        }
    }
    return taken;
}

// The block of an array above md100, which carries none of its own.
bool DerivedBlock(const Lists &l, const RAID_INFO &r, int num, PKIVO_BLOCK b)
{
    b->spaceType = SPACE_TYPE_VOLUME;
    KVLIBCSzListPush(&b->pRaidUUIDList, r.szUUID);
    PLVM_VG_SB vg = nullptr;
    const LVM_VG_SEARCH_CRITERIA c = {nullptr, r.szPath};
    const int found = KIVOLvmVgSbListSearch(l.groups, &c, &vg);
    if (found < 0) {
        STORAGE_LOG(LOG_ERR, "Failed to search LVM sb of '%s'", r.szPath);
        return false;
    }
    // A group is optional. Only a failed search or a group path without a number makes the array
    // unusable here.
    if (found == 1 && vg) {
        int vgNum = 0;
        if (std::sscanf(vg->szPath, "/dev/vg%d", &vgNum) != 1) {
            STORAGE_LOG(LOG_ERR, "bad vg path: '%s'", vg->szPath);
            return false;
        }
        b->hasLvm = 1;
        CopyCut(b->szVgPath, sizeof b->szVgPath, vg->szPath);
        CopyCut(b->szVgUUID, sizeof b->szVgUUID, vg->szUUID);
        // No designed count is stored for such an array, so the number of PVs present now stands
        // in for it.
        b->designedPvCount = vg->pPVList ? vg->pPVList->nItem : 0;
        // The group's number names the volume: /dev/vg3 gives /volume3.
        std::snprintf(b->szPath, sizeof b->szPath, "/volume%d", vgNum);
    } else {
        // Without a group the array's number does: /dev/md102 gives /volumeX2.
        std::snprintf(b->szPath, sizeof b->szPath, "/volumeX%d", num - 100);
    }
    return true;
}

// Makes a space from one array and its block. The parameter live is the group as found on the
// machine, or null when there is none. Everything allocated is hung on the space as soon as
// possible, so returning null frees it all.
PSPACE_INFO NewSpace(const RAID_INFO &r, const KIVO_BLOCK &b, const LVM_VG_SB *live)
{
    std::unique_ptr<SPACE_INFO, void (*)(PSPACE_INFO)> s(KIVOSpaceInfoAlloc(), KIVOSpaceInfoListFree);
    if (!s)
        return nullptr;
    s->type = b.spaceType;
    switch (b.spaceType) {
    case SPACE_TYPE_POOL:
        CopyCut(s->szReference, sizeof s->szReference, "@storage_pool");
        break;
    case SPACE_TYPE_SSD_CACHE:
        CopyCut(s->szReference, sizeof s->szReference, std::string("@ssd_cache:") + b.szPath);
        break;
    case SPACE_TYPE_UNUSED:
        CopyCut(s->szReference, sizeof s->szReference, "@unused");
        break;
    default:
        CopyCut(s->szReference, sizeof s->szReference, b.szPath);
    }
    // A copy, because the original stays in the list that Lists frees.
    PRAID_INFO copy = KIVORaidInfoDup(&r);
    if (!copy) {
        STORAGE_LOG(LOG_ERR, "failed to dup RAID");
        return nullptr;
    }
    if (KIVORaidListPush(&s->pRaids, copy) != 0) {
        STORAGE_LOG(LOG_ERR, "Failed to push RAID info [%s] into list, errno=%m", r.szPath);
        // The failed push left the copy outside the space, so it has to be freed separately.
        KIVORaidInfoFree(copy);
        return nullptr;
    }
    if (b.hasLvm) {
        PLVM_VG_INFO vg = KIVOLvmVgInfoAlloc();
        if (!vg) {
            STORAGE_LOG(LOG_ERR, "Failed to alloc LVM VG info, errno=%m");
            return nullptr;
        }
        // Handed to the space at once, so the returns further down free the group too.
        s->pVg = vg;
        CopyCut(vg->szPath, sizeof vg->szPath, b.szVgPath);
        CopyCut(vg->szName, sizeof vg->szName, kivo::storage::BaseName(b.szVgPath));
        CopyCut(vg->szUUID, sizeof vg->szUUID, b.szVgUUID);
        vg->designedPVCount = b.designedPvCount;
        // Without a live group the path, name and UUID from the block are kept, but sizes, volumes
        // and the normal state stay unset.
        if (live) {
            vg->ullTotalSize = live->ullSize;
            vg->ullFreeSize = live->ullFree;
            vg->ullPESize = live->ullExtentSize;
            vg->blNormal = 1;
            // A group without volumes is fine; only a copy that fails gives up the space.
            if (live->pLVList && !(vg->pLVList = KIVOLvmLvInfoListDup(live->pLVList)))
                return nullptr;
            for (PLVM_LV_INFO lv = vg->pLVList; lv; lv = lv->pNext) {
                // Derives from each volume's name, with the help of the block, which space path it
                // serves and of which kind it is.
                const POOL_LV_ENTRY e = {&b, lv, vg->szPath};
                KIVOSpacePoolLVNameParse(&e, lv->szSpacePath, sizeof lv->szSpacePath, &lv->kind);
            }
        }
        switch (b.spaceType) {
        case SPACE_TYPE_POOL:
            // A pool is addressed by its group, such as /dev/vg1. The single-volume types below
            // add the volume name, giving /dev/vg1/lv, and a space without a group uses the path
            // of its array.
            CopyCut(s->szPath, sizeof s->szPath, b.szVgPath);
            break;
        case SPACE_TYPE_VOLUME:
        case SPACE_TYPE_ISCSI:
        case SPACE_TYPE_SSD_CACHE:
        case SPACE_TYPE_UNUSED:
            CopyCut(s->szPath, sizeof s->szPath, std::string(b.szVgPath) + "/lv");
            break;
        default:
            STORAGE_LOG(LOG_ERR, "unknown space type: %d", b.spaceType);
        }
    } else {
        CopyCut(s->szPath, sizeof s->szPath, r.szPath);
    }
    // Each space built here is its own container. SPACEIDeleteSpace relies on this equality when
    // it decides to remove the group and the arrays.
    CopyCut(s->szContainerPath, sizeof s->szContainerPath, s->szPath);
    return s.release();
}

// Failing to allocate costs this one record and does not stop the dump.
void AddMeta(Lists &l, const char *szPath, const char *szDesc, const char *szReuse)
{
    PSPACE_META m = KIVOSpaceMetaAlloc();
    if (!m) {
        STORAGE_LOG(LOG_ERR, "failed to alloc space meta, errno=%m");
        return;
    }
    CopyCut(m->szPath, sizeof m->szPath, szPath);
    CopyCut(m->szDesc, sizeof m->szDesc, szDesc);
    CopyCut(m->szReuseSpaceId, sizeof m->szReuseSpaceId, szReuse);
    KIVOSpaceMetaPush(&l.metas, m);
}

// Collects the metadata records that belong to a space. A pool gets one for each key that starts
// with "volume_", so key volume_2 of /dev/vg1 is stored under /dev/vg1/volume_2, and then one for
// itself. An SSD cache gets none.
void Metas(Lists &l, const SPACE_INFO &s, const KIVO_BLOCK &b)
{
    if (s.type == SPACE_TYPE_POOL) {
        PKVLIBSZHASH hash = KVLIBCSzHashAlloc(1024);
        PKVLIBSZLIST keys = hash ? KVLIBCSzListAlloc(1024) : nullptr;
        // The first step that fails is logged and ends the chain; the pool's own record is still
        // added below.
        if (!hash)
            STORAGE_LOG(LOG_ERR, "failed to alloc hash");
        else if (KIVOSpacePoolMetaEnum(s.szPath, &hash) != 0)
            STORAGE_LOG(LOG_ERR, "failed to enum pool meta of '%s'", s.szPath);
        else if (!keys)
            STORAGE_LOG(LOG_ERR, "failed to alloc list");
        else if (KVLIBCSzHashEnumKey(hash, &keys) < 0)
            STORAGE_LOG(LOG_ERR, "failed to enum key of hash");
        else
            for (int i = 0; i < keys->nItem; ++i) {
                const char *k = KVLIBCSzListGet(keys, i);
                if (std::strncmp(k, "volume_", 7) == 0)
                    AddMeta(l, (std::string(s.szPath) + "/" + k).c_str(), KVLIBCSzHashGetValue(hash, k), "");
            }
        // Reached on every branch above, so list and hash are released after a failure too.
        KVLIBCSzListFree(keys);
        KVLIBCSzHashFree(hash);
    }
    if (s.type != SPACE_TYPE_SSD_CACHE)
        AddMeta(l, s.szPath, b.szDesc, b.szReuseSpaceId);
}

// Turns the arrays of the machine into spaces and returns how many were added. Only a failed
// enumeration or allocation of the block gives -1; trouble with a single array skips that array.
int ArraySpaces(Lists &l)
{
    // The groups come first because DerivedBlock, Reuse and the search for a live group all look
    // into them.
    if (KIVOLvmVgSbEnum(&l.groups) < 0) {
        STORAGE_LOG(LOG_ERR, "Failed to enum LVM VG list");
        return -1;
    }
    const int n = KIVORaidInfoEnum(&l.arrays);
    if (n < 0)
        return -1;
    if (n == 0)
        return 0;
    if (!(l.block = KIVOSpaceBlockAlloc())) {
        STORAGE_LOG(LOG_ERR, "Failed to alloc space block");
        return -1;
    }
    int added = 0;
    for (PRAID_LIST a = l.arrays; a; a = a->pNext) {
        PRAID_INFO r = a->pInfo;
        // md0 and md1 are never listed as spaces.
        if (!r || std::strcmp(r->szPath, "/dev/md0") == 0 || std::strcmp(r->szPath, "/dev/md1") == 0)
            continue;
        PKIVO_BLOCK b = l.block;
        // One block serves all arrays in turn, so it is emptied to keep the group or description
        // of the previous array out of this one.
        KIVOSpaceBlockReset(b);
        PSPACE_INFO s = nullptr;
        // An array without disks has nothing a block could be read from, so only the old mapping
        // can describe it.
        if (!r->pDisks) {
            s = Reuse(l, r->szPath);
        } else {
            if (KIVORaidUUIDGet(r->szPath, r->szUUID, sizeof r->szUUID) <= 0)
                continue;
            int num = 0;
            if (std::sscanf(r->szPath, "/dev/md%d", &num) != 1) {
                STORAGE_LOG(LOG_ERR, "Failed to get mdId: %s", r->szPath);
                continue;
            }
            bool ok;
            // Arrays up to and including md100 carry a block of their own; from md101 on it is
            // derived.
            if (num <= 100) {
                const int got = KIVOSpaceRaidBlockGet(r, b);
                ok = got == 1;
                if (!ok)
                    STORAGE_LOG(LOG_ERR, "Failed to get KIVO-block of '%s', ret=%d", r->szPath, got);
            } else {
                ok = DerivedBlock(l, *r, num, b);
            }
            if (!ok) {
                STORAGE_LOG(LOG_ERR, "Failed to get kivo block: %s", r->szPath);
                continue;
            }
            PLVM_VG_SB live = nullptr;
            if (b->hasLvm) {
                SPACE_FILTER f = {};
                f.szVGUUID = b->szVgUUID;
                PSPACE_INFO same = nullptr;
                // The group's UUID ties the arrays together: the first array of a group creates
                // the space, and later ones are added to its RAID list.
                if (KIVOSpaceInfoSearch(l.spaces, &f, &same) == 1 && same) {
                    // One more array of a pool already listed.
                    PRAID_INFO copy = KIVORaidInfoDup(r);
                    if (!copy || KIVORaidListPush(&same->pRaids, copy) != 0) {
                        STORAGE_LOG(LOG_ERR, "Failed to push RAID info [%s] into list, errno=%m", r->szPath);
                        // Frees the copy that did not get into the list. The space stays listed
                        // without this array.
                        KIVORaidInfoFree(copy);
                    }
                    // Skips the metadata and the count, which the group's first array has already
                    // taken care of.
                    continue;
                }
                const LVM_VG_SEARCH_CRITERIA c = {b->szVgUUID, nullptr};
                if (KIVOLvmVgSbListSearch(l.groups, &c, &live) != 1)
                    live = nullptr;
                // The block names a group that the machine does not show, so the old entry is
                // preferred. If there is none either, NewSpace builds one from the block alone,
                // with a group that is not normal.
                if (!live)
                    s = Reuse(l, r->szPath);
            }
            if (!s)
                s = NewSpace(*r, *b, live);
        }
        if (!s)
            continue;
        Metas(l, *s, *b);
        // From here on the space belongs to the list, where the searches for later arrays can find
        // it.
        KIVOSpaceInfoPush(&l.spaces, s);
        ++added;
    }
    return added;
}

// The 20 greatest "space_history" names stay; leftovers of a write count too.
void PruneHistory()
{
    PKVLIBSZLIST names = KVLIBCSzListAlloc(1024);
    if (!names) {
        STORAGE_LOG(LOG_ERR, "Failed to alloc list, errno=%X", KVLIBCErrGet());
        return;
    }
    kivo::UniqueDir d(::opendir(SZD_SPACE_HISTORY));
    if (!d) {
        STORAGE_LOG(LOG_ERR, "Failed to opendir '%s', errno=%m", SZD_SPACE_HISTORY);
        KVLIBCSzListFree(names);
        return;
    }
    while (dirent *e = ::readdir(d.get())) {
        const std::string n = e->d_name;
        struct stat st;
        // "space_history" has 13 characters, so a length of at least 14 asks for something after
        // it.
        if (n == "." || n == ".." || n.size() < 14 || n.compare(0, 13, "space_history") != 0)
            continue;
        // Links are not followed, so only regular files are counted and removed.
        if (::fstatat(dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        KVLIBCSzListPush(&names, e->d_name);
    }
    // The names carry their time stamp, so sorting them as text puts the oldest first.
    KVLIBCSzListSort(names, KVLIBSZLIST_SORT_STR);
    // With 23 names and 20 to keep, indexes 0 to 2 are deleted; with 20 or fewer the loop does not
    // run.
    for (int i = 0; i + SPACE_HISTORY_KEEP < names->nItem; ++i)
        ::unlinkat(dirfd(d.get()), KVLIBCSzListGet(names, i), 0);
    KVLIBCSzListFree(names);
}

// Writes the dated copy and then prunes old ones. The pruning runs even if the write failed, so
// leftovers cannot pile up.
bool WriteHistory(const Lists &l)
{
    bool ok = true;
    if (!kivo::storage::OwnDir(SZD_SPACE_HISTORY, 0700)) {
        STORAGE_LOG(LOG_ERR, "Failed to mkdir : /etc/space , errno=%m");
        ok = false;
    } else {
        char stamp[32];
        const time_t now = ::time(nullptr);
        struct tm tm;
        ::localtime_r(&now, &tm);
        // Year first and fixed widths make text order equal to time order, which PruneHistory
        // needs. Two dumps within one second share a name, and the later replaces the earlier.
        std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
        const std::string name = std::string(SZD_SPACE_HISTORY "/space_history_") + stamp + ".xml";
        if (kivo::ReplaceFileContents(name.c_str(), kivo::storage::space::MapDocument(l.spaces, true), 0644) != 0) {
            STORAGE_LOG(LOG_ERR, "Failed to rename '%s' to '%s', errno=%m", (name + ".XXXXXX").c_str(), name.c_str());
            ok = false;
        }
    }
    PruneHistory();
    return ok;
}

int WriteFiles(const Lists &l)
{
    // Taken once the list is complete and held until the files are replaced, so that two dumps
    // cannot mix their writes.
    if (KVLIBCFileLock(KVLIB_LOCK_SPACE | KVLIB_LOCK_EX, 50) != 0) {
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        STORAGE_LOG(LOG_ERR, "Cannot lock for volume/iSCSI description file. errno=[%X]", KVLIBCErrGet());
        return -1;
    }
    int ret = -1;
    // The folder has to exist before the mapping can be written into it.
    if (KIVOSpaceTmpFolderCreate() != 0) {
        STORAGE_LOG(LOG_ERR, "Failed to create '/tmp/space'");
    } else if (kivo::ReplaceFileContents(SZF_SPACE_MAPPING, kivo::storage::space::MapDocument(l.spaces, false), 0644) !=
               0) {
        // Checked writes: a full disk leaves the old map, never a cut one.
        STORAGE_LOG(LOG_ERR, "Failed to rename /tmp/space/space_mapping.xml.XXXXXX to /tmp/space/space_mapping.xml, "
                             "errno=%m");
    } else if (WriteHistory(l)) {
        // Mapping and history decide the result; metadata that cannot be written is only logged.
        // If the history fails, -1 is returned although the new mapping is already in place.
        ret = 0;
        if (KIVOSpaceMetaDump2File(l.metas) != 0)
            STORAGE_LOG(LOG_ERR, "Failed to dump space meta data");
    }
    if (KVLIBCFileUnlock(KVLIB_LOCK_SPACE) != 0)
        STORAGE_LOG(LOG_ERR, "Failed to unlock for volume/iSCSI description file. errno=[%X]", KVLIBCErrGet());
    return ret;
}

}  // namespace

// Returns the number of spaces written, or -1. An error while gathering returns before WriteFiles,
// so the previous files stay as they are.
extern "C" int KIVOSpaceMapFileDump(void)
{
    Lists l;
    int count = 0;
    if (!KVLIBCConfSupportRaid()) {
        const int r = PlainDiskSpace(l);
        if (r < 0)
            return -1;
        count += r;
    }
    const int arrays = ArraySpaces(l);
    if (arrays < 0)
        return -1;
    count += arrays;
    // Also called with an empty list, which clears spaces that no longer exist from the mapping.
    if (WriteFiles(l) != 0)
        return -1;
    return count;
}

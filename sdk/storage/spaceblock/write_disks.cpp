/*
 * Writes a block to a list of disks, one after the other. Disks that are members of a
 * high-numbered md array are passed over; each of the others is opened at the block offset and
 * gets the fields in the order in which the version 4 reader takes them. The version is a
 * parameter of its own, so that a set and an erase share the whole path.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_disk.h"
#include "kivo_external.h"

namespace kivo::storage::spaceblock {
namespace {

// Members of the arrays numbered above 100 carry no block of their own.
bool InHighArray(const char* szDisk)
{
    // The md entries in sysfs carry the bare device name, without /dev/.
    const char* name = StartsWith(szDisk, "/dev/") ? szDisk + 5 : szDisk;
    glob_t g = {};
    bool found = false;
    if (::glob("/sys/block/md*", 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc && !found; ++i) {
            int num = 0;
            // md100 is still passed over here, md101 is the first that counts.
            if (std::sscanf(g.gl_pathv[i], "/sys/block/md%d", &num) != 1 || num <= 100)
                continue;
            // For /dev/sda and md101 this is /sys/block/md101/md/dev-sda. The entry existing is
            // enough, and the name must match in full: a member sda5 does not make sda one.
            const std::string member = std::string(g.gl_pathv[i]) + "/md/dev-" + name;
            struct stat st;
            found = ::stat(member.c_str(), &st) == 0;
        }
    }
    globfree(&g);
    return found;
}

// The counterpart of the block reader: sequential writes on a descriptor it does not own, where a
// short write is a failure.
class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}
    bool Bytes(const void* p, size_t cb)
    {
        const ssize_t n = ::write(fd_, p, cb);
        if (n != static_cast<ssize_t>(cb)) {
            STORAGE_LOG(LOG_ERR, "Failed to write string: ret = %d(total should be %d), errno=%m", static_cast<int>(n),
                        static_cast<int>(cb));
            return false;
        }
        return true;
    }
    bool Int(int v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        // High byte first, whatever the processor: 4 goes out as 00 00 00 04.
        const unsigned char b[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                                    static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
        return Bytes(b, sizeof b);
    }

private:
    int fd_;
};

// Writes the complete block to one disk. A failure partway leaves the fields written so far on the
// disk, as nothing is rolled back.
int WriteOne(const char* szPath, const KIVO_BLOCK& b, int version)
{
    char szDisk[64];
    if (KIVODiskPartitionNumRemove(szPath, szDisk, sizeof szDisk) != 0)
        return -1;
    // Checked before the open, so that nothing is written to a boot disk or one on an unknown
    // port.
    const DISK_PORT_TYPE port = KIVOExternalDiskPortCheck(szDisk);
    if (port == DISK_PORT_TYPE_UNKNOWN || port == DISK_PORT_TYPE_BOOT) {
        STORAGE_LOG(LOG_ERR, "bad paramters: disk path: %s", szDisk);
        return -1;
    }
    UniqueFd fd = OpenAtBlock(szDisk, O_WRONLY);
    if (!fd)
        return -1;
    Writer w(fd.get());
    const char* failed = nullptr;
    // The version comes from the parameter; b.version is not written.
    if (!w.Bytes(b.szMagic, sizeof b.szMagic) || !w.Int(version))
        failed = "";
    else if (!w.Int(b.spaceType) || !w.Bytes(b.szPath, sizeof b.szPath) ||
             !w.Bytes(b.szReuseSpaceId, sizeof b.szReuseSpaceId) || !w.Bytes(b.szDesc, sizeof b.szDesc) ||
             !w.Int(b.reserved))
        failed = "failed to write space info into disk kivoblock";
    else if (!w.Int(b.hasLvm) || !w.Bytes(b.szVgPath, sizeof b.szVgPath) || !w.Bytes(b.szVgUUID, sizeof b.szVgUUID) ||
             !w.Int(b.designedPvCount))
        failed = "failed to write LVM info into disk kivoblock";
    else {
        // A missing list is written as a count of 0, so the RAID part is there in any case.
        const int n = b.pRaidUUIDList ? b.pRaidUUIDList->nItem : 0;
        bool ok = w.Int(n);
        for (int i = 0; ok && i < n; ++i) {
            // Each entry takes the full KIVO_BLOCK_UUID_SIZE bytes, zero-filled behind a shorter
            // text, because the reader steps through the entries at that fixed size.
            char uuid[KIVO_BLOCK_UUID_SIZE] = {};
            CopyCut(uuid, sizeof uuid, KVLIBCSzListGet(b.pRaidUUIDList, i));
            ok = w.Bytes(uuid, sizeof uuid);
        }
        if (!ok)
            failed = "";
    }
    if (failed) {
        if (*failed)
            STORAGE_LOG(LOG_ERR, "%s", failed);
        STORAGE_LOG(LOG_ERR, "failed to write kivoblock into %s", szDisk);
        return -1;
    }
    // Closed by hand because close can still report a write error, which would be lost if the
    // descriptor were merely dropped.
    if (fd.close() != 0) {
        STORAGE_LOG(LOG_ERR, "failed to write kivoblock into %s", szDisk);
        return -1;
    }
    return 0;
}

}  // namespace

// Stops at the first failing disk, so the disks before it already have the new block and those
// after it keep the old one. A null or empty list gives 0.
int WriteDisks(PKVLIBSZLIST pDisks, const KIVO_BLOCK& block, int version)
{
    for (int i = 0; pDisks && i < pDisks->nItem; ++i) {
        const char* disk = KVLIBCSzListGet(pDisks, i);
        // A skipped disk is not a failure: the result is 0 even if the whole list is skipped.
        if (InHighArray(disk))
            continue;
        if (WriteOne(disk, block, version) != 0)
            return -1;
    }
    return 0;
}

}  // namespace kivo::storage::spaceblock

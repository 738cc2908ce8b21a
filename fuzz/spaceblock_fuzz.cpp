// The space super block as a disk carries it, any bytes at 20480: the reader
// gives 1, 0 or -1, every text it returns ends in its field, the uuid list
// never outgrows the bound, and a block it read writes back and reads again
// the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "fuzz/driver/setup.h"
#include "kivo_space_block.h"

namespace {

constexpr const char* kDisk = "/dev/sda";

bool Terminated(const char* s, size_t cb)
{
    return std::memchr(s, '\0', cb) != nullptr;
}

void Lay(const uint8_t* data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        fuzz::Write("/etc.defaults/kivoinfo.conf", "usbportcfg=\"0x30000\"\ninternalportcfg=\"0xf\"\n");
        ready = true;
    }
    const int fd = ::open(kDisk, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::pwrite(fd, data, size, KIVO_BLOCK_OFFSET) != static_cast<ssize_t>(size) ||
        ::ftruncate(fd, KIVO_BLOCK_OFFSET + 4096 + 64 * 300) != 0)
        std::abort();
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096 + 64 * 300)
        return 0;
    Lay(data, size);
    PKIVO_BLOCK b = KIVOSpaceBlockAlloc();
    const int r = KIVOSpaceDiskBlockGet(kDisk, b);
    if (r < -1 || r > 1)
        std::abort();
    if (r == 1) {
        if (b->version < 1 || b->version > 4 || !Terminated(b->szPath, sizeof b->szPath) ||
            !Terminated(b->szDesc, sizeof b->szDesc) || !Terminated(b->szVgUUID, sizeof b->szVgUUID) ||
            b->pRaidUUIDList->nItem > KIVO_BLOCK_MAX_RAIDS)
            std::abort();
        PKVLIBSZLIST disks = KVLIBCSzListAlloc(128);
        KVLIBCSzListPush(&disks, kDisk);
        PKIVO_BLOCK again = KIVOSpaceBlockAlloc();
        if (KIVOSpaceDiskBlockSet(disks, b) != 0 || KIVOSpaceDiskBlockGet(kDisk, again) != 1 || again->version != 4 ||
            std::strcmp(again->szPath, b->szPath) != 0 || again->hasLvm != b->hasLvm ||
            again->pRaidUUIDList->nItem != b->pRaidUUIDList->nItem)
            std::abort();
        KIVOSpaceBlockFree(again);
        KVLIBCSzListFree(disks);
    }
    KIVOSpaceBlockFree(b);
    return 0;
}

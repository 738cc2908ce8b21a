// The flash image directory as the updater reads it from the directory
// device: any bytes there, with or without an end entry, must give a
// consistent count, never a store past the caller's buffer, and entries that
// read back to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/driver/setup.h"
#include "platform/sim/flash_sim.h"
#include "updater/lib/flash/flash.h"
#include "updater/lib/flash/internal.h"
#include "updater/lib/state/state.h"

namespace {

constexpr uint32_t kErase = 0x1000;
constexpr uint32_t kDirBlocks = 4;

// A two-partition flash: zImage, then the directory holding the input.
bool LayFlash(const uint8_t* data, size_t size, std::string* pDir)
{
    kivo::flashsim::Layout l;
    l.base = 0xFF000000;
    l.eraseSize = kErase;
    l.flashSize = (4 + kDirBlocks) * kErase;
    l.directoryIndex = 1;
    l.windows = {{0, 0, 4 * kErase}, {1, 4 * kErase, kDirBlocks * kErase}};
    std::string image(l.flashSize, '\xFF');
    // The first byte picks what follows the input: erased flash, or more
    // entries without an end.
    const char fill = size > 0 && (data[0] & 1) ? '\0' : '\xFF';
    std::string dir(kDirBlocks * kErase, fill);
    std::memcpy(dir.data(), data, std::min<size_t>(size, dir.size()));
    image.replace(4 * kErase, dir.size(), dir);
    fuzz::MakeDirs("/.devsim/flash");
    *pDir = dir;
    return kivo::flashsim::CreateFlash("", l, image) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string dir;
    if (!LayFlash(data, size, &dir))
        std::abort();
    static const UPDT_DEVICE_MAP map[] = {
        {"zImage", "/dev/mtd0"}, {"FIS Directory", "/dev/mtd1"}, {nullptr, nullptr}};
    std::memcpy(gDeviceMap, map, sizeof map);
    std::snprintf(gszDevMtdPartition, sizeof gszDevMtdPartition, "/dev/mtd1");

    int cb = -1;
    const int n = KIVOMTDGetPartitionInfo("/dev/mtd1", nullptr, 0, &cb);
    if (n < 0)
        return 0;
    if (cb != n * 256)
        std::abort();
    // Exactly the room needed, in a block of its own so that a store past it shows.
    std::vector<FIS_IMAGE_DESC> entries(static_cast<size_t>(n) + 1);
    std::memset(entries.data(), 0xA5, entries.size() * sizeof entries[0]);
    int out = 0;
    if (n > 0) {
        if (KIVOMTDGetPartitionInfo("/dev/mtd1", entries.data(), cb - 1, &out) != -1)
            std::abort();
        if (KIVOMTDGetPartitionInfo("/dev/mtd1", entries.data(), cb, &out) != n || out != cb)
            std::abort();
    }
    const auto* tail = reinterpret_cast<const unsigned char*>(&entries[n]);
    for (size_t i = 0; i < sizeof entries[0]; ++i)
        if (tail[i] != 0xA5)
            std::abort();
    for (int i = 0; i < n; ++i) {
        unsigned char raw[256];
        updt::flash::EncodeFisEntry(entries[i], raw);
        if (std::memcmp(raw, dir.data() + 256 * i, sizeof raw) != 0)
            std::abort();
        GetIdxByName(updt::flash::EntryName(entries[i]).c_str(), entries.data(), n);
    }
    // The plan built on whatever the directory says must not trip over it,
    // with an image of two and a half erase blocks to place.
    if (n > 0) {
        static const bool image = (fuzz::Write("/pkg/zImage", std::string(kErase * 5 / 2, 'z')), true);
        (void)image;
        std::memset(gPatchTable, 0, sizeof gPatchTable);
        gPatchTable[0] = {"zImage", "/pkg/zImage", 0, 0, 0, 0, 0, 0, 1};
        gPatchEntryCount = 1;
        UPDTInitPatchInfo(entries.data(), n);
    }
    return 0;
}

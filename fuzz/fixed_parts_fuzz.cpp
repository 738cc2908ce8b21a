// The fixed-block driver's 64-byte partition list, as the sim hands a test's
// bytes back: whatever it says, the updater either refuses it or gives eight
// records that lie one after the other within the flash, each holding no
// more data than its size, and a plan that does not trip over them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/driver/setup.h"
#include "platform_fault.h"
#include "platform_flash.h"
#include "tools/devsim/flash_image.h"
#include "updater/lib/flash/flash.h"
#include "updater/lib/state/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool laid = false;
    if (!laid) {
        if (!devsim::BuildFlash("", devsim::FixedBoardFlash()).empty())
            std::abort();
        fuzz::MakeDirs("/pkg");
        UPDTSelectBoardTables(0);
        std::snprintf(gszUpdaterDir, sizeof gszUpdaterDir, "/pkg");
        laid = true;
    }
    fuzz::Write(PLATFORM_SIM_FLASH_ANSWER, {reinterpret_cast<const char*>(data), size});

    FIS_IMAGE_DESC r[UPDT_MSYS_PARTS + 1];
    std::memset(r, 0xA5, sizeof r);
    const int n = UPDTMSysGetPartitionInfo(r);
    const auto* tail = reinterpret_cast<const unsigned char*>(&r[UPDT_MSYS_PARTS]);
    for (size_t i = 0; i < sizeof r[0]; ++i)
        if (tail[i] != 0xA5)
            std::abort();
    if (n == -1)
        return 0;
    if (n != UPDT_MSYS_PARTS)
        std::abort();
    uint64_t base = 0;
    for (const auto& e : r) {
        if (&e == &r[UPDT_MSYS_PARTS])
            break;
        if (e.flash_base != base || e.size == 0 || e.data_length > e.size)
            std::abort();
        base += e.size;
    }
    if (base > uint64_t{UPDT_MSYS_UNITS} * UPDT_MSYS_UNIT_SIZE)
        std::abort();
    UPDTSelectBoardTables(0);
    if (UPDTMSysInitPatchInfo(r, UPDT_MSYS_PARTS) != 0)
        std::abort(); // an empty package plans nothing and fits any list
    return 0;
}

// The event texts on any events file: lookups, level texts and the placing
// of arguments, which for plain arguments must give what replacing the
// placeholders one after another gives.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log/internal.h"
#include "fuzz/driver/setup.h"
#include "kvlib_log.h"

namespace {
const char* kEvents = "/usr/kivo/kivosdk/texts/enu/events";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Write(kEvents, {reinterpret_cast<const char*>(data), size});
    kivo::core::log::DropEventCache();
    const char* args[][4] = {
        {"@2", "@1", "@4", "@3"},
        {"", nullptr, "x", ""},
    };
    const unsigned ids[] = {0x11100001, 0x11100002, 0x11000001, 0x12300001, 0x11100099, 0};
    for (unsigned id : ids) {
        for (const auto& a : args)
            free(KIVOLogEventTextGet(id, "enu", a[0], a[1], a[2], a[3]));
        // Arguments that cannot form a placeholder: one pass gives what
        // replacing them one after another gives.
        char* raw = KIVOLogEventTextGet(id, "enu", nullptr, nullptr, nullptr, nullptr);
        char* placed = KIVOLogEventTextGet(id, "enu", "a", "b", "c", "d");
        if (!raw != !placed)
            abort();
        if (raw) {
            std::string expected(raw);
            for (const char* step : {"@1a", "@2b", "@3c", "@4d"}) {
                const size_t at = expected.find(std::string(step, 2));
                if (at != std::string::npos)
                    expected.replace(at, 2, step + 2);
            }
            if (expected != placed)
                abort();
        }
        free(raw);
        free(placed);
        KIVOLogLevelText(static_cast<int>(id & 3), "enu");
    }
    kivo::core::log::DropEventCache();
    return 0;
}

// The old power-on date on any text: an item only from nine numbers, its
// time always in range.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "steps/time/time_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    KIVOPOWERSCHEDITEM item = {7, 0xFF, 0xFF, 0xFF};
    if (!kivo::updt::ParsePowerOnDate(text.c_str(), false, item))
        return 0;
    if (item.enabled != 0 || item.hour > 23 || item.minute > 59 || item.wdayMask > 0x7F)
        std::abort();
    return 0;
}

// SMART values and thresholds pages and identify data as a disk sends them:
// temperatures, raw values in every format and the identify texts must
// stay inside the page and the caller's buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kivo_smart.h"
#include "sdk/storage/smart/internal.h"

namespace {

unsigned char g_page[512];

int PageInterface(int, int command, char* buf)
{
    if (command != SMART_CMD_IDENTIFY)
        return -1;
    std::memcpy(buf, g_page, sizeof g_page);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::memset(g_page, 0, sizeof g_page);
    std::memcpy(g_page, data, size < sizeof g_page ? size : sizeof g_page);

    SMART_VALUES values;
    std::memcpy(&values, g_page, sizeof values);
    const int t = SmartTemperatureGet(&values);
    const int a = SmartAirflowTemperatureGet(&values);
    if (t < -1 || t > 255 || a < -1 || a > 255)
        std::abort();
    char text[32];
    static const char* const formats[] = {"", "raw48", "raw64", "hex64", "msec24hour32"};
    for (const auto& attr : values.rgAttr) {
        SmartAttribRawValueParse(text, &attr);
        if (std::memchr(text, '\0', sizeof text) == nullptr)
            std::abort();
        for (const char* f : formats)
            SmartAttribRawValueParseByFormat(text, &attr, f);
    }
    (void)kivo::storage::PageSum(g_page);

    char firm[9], serial[21];
    if (AtaSmartFirmAndSerialRead(PageInterface, "fuzz", -1, firm, sizeof firm, serial, sizeof serial) == 0) {
        if (std::strlen(firm) >= sizeof firm || std::strlen(serial) >= sizeof serial)
            std::abort();
    }
    return 0;
}

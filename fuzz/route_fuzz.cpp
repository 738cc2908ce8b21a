// Lines of the kernel's routing table: any line parses into at most ten
// fields, and a short line never reads past its end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/services/net/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(pos, nl - pos);
        kivo::net::RouteLine r;
        const int n = kivo::net::ParseRouteLine(line.c_str(), r);
        if (n < 0 || n > 10)
            std::abort();
        pos = nl + 1;
    }
    return 0;
}

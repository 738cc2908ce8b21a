// Output lines of the NetBIOS lookup tool: an address taken from a line is one
// word that fits the address field, from a line that names the host.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sdk/services/net/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first line names the host asked for; the rest is the tool's output.
    const size_t first = text.find('\n');
    const std::string_view host = text.substr(0, first);
    text = first == std::string_view::npos ? std::string_view() : text.substr(first + 1);
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        char addr[46];
        std::memset(addr, 'x', sizeof addr);
        if (kivo::net::NmbLookupLineAddress(line, host, addr, sizeof addr)) {
            const size_t len = strnlen(addr, sizeof addr);
            if (len == 0 || len >= sizeof addr || std::strpbrk(addr, " \t\r\n") ||
                line.find(std::string(host) + "<") == std::string_view::npos)
                std::abort();
        }
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return 0;
}

// The bonding driver's files: the slave line splits into names without
// blanks, the mode line maps to a known mode, and report lines are partner
// lines or not, whatever their bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sdk/services/net/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string& name : kivo::net::SplitSlaveNames(text)) {
        if (name.empty() || name.find_first_of(" \t\n") != std::string::npos)
            std::abort();
    }
    const int mode = kivo::net::BondModeOfLine(text);
    if (mode < KIVO_NET_BOND_NONE || mode > KIVO_NET_BOND_ACTIVE_BACKUP)
        std::abort();
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl == std::string_view::npos ? nl : nl + 1);
        bool present = true;
        if (kivo::net::PartnerLine(line, &present) && present &&
            line.find_first_not_of(" \t\r\n", 22) == std::string_view::npos)
            std::abort();
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return 0;
}

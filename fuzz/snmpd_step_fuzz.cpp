// The SNMP step on any configuration: the old bytes stay, at most one ended
// "rocommunity6" twin of the first community line follows them, and a second
// run adds nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "steps/config_steps.h"

namespace {

constexpr const char* kConf = "/usr/kivo/etc/snmpd.conf";

std::string Read()
{
    std::ifstream in(kConf, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(kConf, "w");
    if (!f) {
        std::system("mkdir -p /usr/kivo/etc");
        if (!(f = std::fopen(kConf, "w")))
            return 0;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok)
        return 0;
    const std::string in(reinterpret_cast<const char*>(data), size);
    if (UpdateSNMPConfigforIPv6() != 0)
        std::abort();
    const std::string out = Read();
    if (out.compare(0, in.size(), in) != 0)
        std::abort();
    const std::string added = out.substr(in.size());
    if (!added.empty()) {
        const size_t twin = added.find("rocommunity6 ");
        const bool ended = in.empty() || in.back() == '\n';
        if (twin != (ended ? 0u : 1u) || added.back() != '\n' || added.find('\n', twin) != added.size() - 1)
            std::abort();
    }
    if (UpdateSNMPConfigforIPv6() != 0 || Read() != out)
        std::abort();
    return 0;
}

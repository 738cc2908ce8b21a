// The SNMP step on any configuration: the old bytes stay, at most one ended
// "rocommunity6" twin of the first community line follows them, and a second
// run adds nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/driver/setup.h"
#include "steps/config_steps.h"

namespace {

constexpr const char* kConf = "/usr/kivo/etc/snmpd.conf";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    fuzz::Write(kConf, in);
    if (UpdateSNMPConfigforIPv6() != 0)
        std::abort();
    const std::string out = fuzz::Read(kConf);
    if (out.compare(0, in.size(), in) != 0)
        std::abort();
    const std::string added = out.substr(in.size());
    if (!added.empty()) {
        const size_t twin = added.find("rocommunity6 ");
        const bool ended = in.empty() || in.back() == '\n';
        if (twin != (ended ? 0u : 1u) || added.back() != '\n' || added.find('\n', twin) != added.size() - 1)
            std::abort();
    }
    if (UpdateSNMPConfigforIPv6() != 0 || fuzz::Read(kConf) != out)
        std::abort();
    return 0;
}

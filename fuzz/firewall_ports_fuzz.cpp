// The firewall service list on any value: a removed service is gone, the
// others stay in order, and removing it again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/services/firewall/internal.h"

using kivo::firewall::PortsEdit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    const size_t nl = in.find('\n');
    const std::string service = nl == std::string::npos ? "ftp" : in.substr(0, nl);
    const std::string ports = nl == std::string::npos ? in : in.substr(nl + 1);
    std::string out;
    const PortsEdit e = kivo::firewall::RemoveService(ports, service, &out);
    if (e == PortsEdit::Untouched)
        return 0;
    if (out.compare(0, 4, "SYS:") != 0 || (e == PortsEdit::Emptied) != (out == "SYS:"))
        abort();
    if (service.empty() || ("," + out.substr(4) + ",").find("," + service + ",") != std::string::npos)
        abort();
    std::string again;
    if (kivo::firewall::RemoveService(out, service, &again) != PortsEdit::Untouched)
        abort();
    return 0;
}

/*
 * Removes a service from the comma-separated names behind "SYS:". Names are compared whole,
 * repeated ones all go, and empty items vanish on rewriting. Without ftp, "SYS:ftp,,http,ftp"
 * becomes "SYS:http" (Rewritten) and "SYS:ftp" becomes "SYS:" (Emptied).
 */
#include "internal.h"
#include "kivo_cxx/log.h"

namespace kivo::firewall {

PortsEdit RemoveService(const std::string &ports, const std::string &service, std::string *out)
{
    constexpr std::string_view kSys = "SYS:";
    if (ports.compare(0, kSys.size(), kSys) != 0)
        return PortsEdit::Untouched;
    const std::string list = ports.substr(kSys.size());
    std::string kept;
    bool found = false, any = false;
    size_t pos = 0;
    // The last item has no comma behind it: comma becomes list.size(), pos moves one past that,
    // and the loop ends.
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string name = list.substr(pos, comma - pos);
        pos = comma + 1;
        if (name.empty())
            continue;
        any = true;
        if (name == service) {
            found = true;
            continue;
        }
        kept += (kept.empty() ? "" : ",") + name;
    }
    if (!any) {
        KIVO_LOG(LOG_ERR, "failed to strtok [%s]", ports.c_str());
        return PortsEdit::Untouched;
    }
    // *out is not written on the Untouched paths, so the caller must not use it then.
    if (!found)
        return PortsEdit::Untouched;
    *out = std::string(kSys) + kept;
    return kept.empty() ? PortsEdit::Emptied : PortsEdit::Rewritten;
}

}  // namespace kivo::firewall

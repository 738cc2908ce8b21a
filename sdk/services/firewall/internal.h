#pragma once

#include <string>

namespace kivo::firewall {

enum class PortsEdit { Untouched, Rewritten, Emptied };

// The "ports" value without the service: Untouched when it is no "SYS:" list
// or does not name the service (case-sensitive); else the new value in *out.
PortsEdit RemoveService(const std::string &ports, const std::string &service, std::string *out);

}  // namespace kivo::firewall

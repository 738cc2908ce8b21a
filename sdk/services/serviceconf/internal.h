#pragma once

#include <string>
#include <string_view>

namespace kivo::serviceconf {

// True when the line is the list's line of the extension: split at its first
// '=', both sides trimmed, the value is the name and the key (a leading ';'
// taken for a blank) is "extension".
bool IsExtensionLine(std::string_view line, std::string_view name);

// The open_basedir value after adding or removing one folder; entries are
// compared whole.
std::string BasedirAdd(std::string value, const std::string &dir);
std::string BasedirRemove(const std::string &value, const std::string &dir);

}  // namespace kivo::serviceconf

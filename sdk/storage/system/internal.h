#pragma once

#include <string>
#include <string_view>

namespace kivo::storage {

// First line of "<root>/.system_info/<name>" (at most 63 characters); false
// after logging why it could not be read. what names the fact in the
// message of a missing file ("endian", "alignment").
bool ReadSystemInfo(const char* szRoot, const char* name, const char* what, std::string& out);

// True when platform begins with one of the table's entries.
bool PlatformIn(std::string_view platform, std::initializer_list<std::string_view> table);

}  // namespace kivo::storage

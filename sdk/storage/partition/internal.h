#pragma once

namespace kivo::storage {

// Reads one line of the partitioning tool's listing: device, start, end,
// size in sectors and hexadecimal type id, separated by blanks or tabs.
// false when a field is missing or not a number.
bool ParseSfdiskLine(const char* szLine, unsigned long long* pStart, unsigned long long* pSize,
                     int* pType);

}  // namespace kivo::storage

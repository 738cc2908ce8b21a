// Every key of a key=value file read in one pass, for a caller that asks for
// many keys of one file.
#pragma once

#include <string>
#include <unordered_map>

namespace kivo {

// Each key with the value KVLIBCFileGetKeyValue (without KVLIBC_FILE_KEY_LAST)
// finds for it: that of the key's first line, trimmed, one pair of enclosing
// quotes removed (empty when that line's is). 0, or -1 with the error
// KVLIBCFileGetKeyValue would record when the file cannot be read.
int ReadKeyValues(const char* szFile, std::unordered_map<std::string, std::string>& values);

}  // namespace kivo

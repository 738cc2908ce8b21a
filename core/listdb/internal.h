#pragma once
#include <string>

#include "kvlib_listdb.h"

namespace kivo::core::listdb {

// True when the record's fields agree with its length (see kvlib_listdb.h);
// nothing of a record is used before this holds.
bool RecordValid(const unsigned char *p, size_t cb);

// The record key of a name: "#" when asked, the name upper-cased, its NUL.
// False (with the Unicode code recorded) when upper-casing fails.
bool MakeKey(const char *szName, bool bHashKey, std::string& key);

}  // namespace kivo::core::listdb

// What the LDAP client settings share.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kivo_cxx/raii.h"
#include "kvlib_szlist.h"

namespace kivo::ldap {

using SzList = BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

// The argument check of this module: logs the condition, sets 0x0D00.
#define KIVO_LDAP_CHECK(ok) KVLIBC_CHECK_ARG((ok), #ok)

// Splits the DN into its relative names and hands each attribute and value
// to fn, in order, until fn answers true. 1 when fn stopped, 0 after the last
// (*pCount: how many there were), -1 on failure (error state set).
int VisitRDNs(const char* szDN, const std::function<bool(const char* szAttr, const char* szVal)>& fn,
              int* pCount = nullptr);

// A database's nsswitch.conf line with the source added (bAdd) or removed as
// a whole blank-separated word. 1 when `out` holds a changed line, 0 when the
// line stays as it is. Adding keeps the plain substring test, so a longer
// source name holding the service counts as present.
int NssLineEdit(std::string_view line, std::string_view service, bool bAdd, std::string& out);

}  // namespace kivo::ldap

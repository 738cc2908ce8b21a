// What the account and SMB steps share. C++ only.
#pragma once

#include <string>
#include <string_view>

#include "kivo_cxx/raii.h"
#include "kvlib_szlist.h"

namespace kivo::updt {

using SzList = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

// The group line with "admin" among its members (before the first "nobody",
// else last); the line as it was when admin is a member already. False when
// the line has fewer than three ":" fields and cannot take members.
bool SmmspLineWithAdmin(std::string_view line, std::string& out);

// True for an SMB password line of a system account: not a comment or blank
// line, and its second field a uid from 0 to 1023.
bool IsSystemSmbpasswdLine(std::string_view line);

// Whether a line of an account file (passwd, shadow, group_desc) begins with
// "name:"; false also when the file is missing or unreadable (a line added
// to it then fails as it must). A step of two files asks the second one
// itself, so that the next walk finishes what a killed one began.
bool HasAccountLine(const char* szFile, const std::string& name);

}  // namespace kivo::updt

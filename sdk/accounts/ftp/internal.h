// What the FTP settings' files share.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "kivo_ftp.h"

namespace kivo::ftp {

// Each line of a stream without its line end; false on a read error.
bool ForEachLine(FILE* fp, const std::function<bool(std::string& line)>& fn);

// A chroot list line names a user unless empty or a comment.
inline bool NamesUser(const std::string& line)
{
    return !line.empty() && line[0] != '#';
}

// The address of a "/etc/hosts.deny" entry line (its second ':' field),
// trimmed; "" for comments, blank lines and lines without one.
std::string DenyAddress(std::string_view line);

// A key of the settings file into buf: false only on a read error (a value
// too long included); a missing key reads as "".
bool SettingGet(const char* szKey, char* buf, int cb);
bool SettingIsYes(const char* szKey);

}  // namespace kivo::ftp

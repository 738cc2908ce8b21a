/*
 * Classifies single lines of smb.conf and rsyncd.conf for the steps that rewrite those files. The
 * functions keep no state and only look at the view they are given; both rsyncd tests trim first,
 * so indentation and line endings do not matter.
 */
#include <strings.h>

#include "steps/fileservice/internal.h"

namespace kivo::updt::fileservice {

namespace {

std::string_view Trim(std::string_view s)
{
    const char* blank = " \t\r\n";
    const size_t b = s.find_first_not_of(blank);
    if (b == std::string_view::npos)
        return {};
    // For "  a = 1\n", b is 2 and the last nonblank is at 6, so 5 characters remain: "a = 1".
    return s.substr(b, s.find_last_not_of(blank) - b + 1);
}

}  // namespace

FtpWriteOnly FtpWriteOnlyLine(std::string_view line)
{
    if (line.find("ftp write only") == std::string_view::npos)
        return FtpWriteOnly::Keep;
    return line.find("yes") != std::string_view::npos ? FtpWriteOnly::Replace : FtpWriteOnly::Drop;
}

bool IsModuleHeader(std::string_view line)
{
    return Trim(line).starts_with('[');
}

bool IsUtf8Charset(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';')
        return false;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || Trim(line.substr(0, eq)) != "charset")
        return false;
    const std::string_view value = Trim(line.substr(eq + 1));
    // The length is tested first because a view has no terminator to stop the comparison; it also
    // rejects longer values that merely begin with utf-8.
    return value.size() == 5 && strncasecmp(value.data(), "utf-8", 5) == 0;
}

}  // namespace kivo::updt::fileservice

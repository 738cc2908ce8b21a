// What the file-service steps share. C++ only.
#pragma once

#include <string>
#include <string_view>

namespace kivo::updt::fileservice {

inline constexpr const char* kSmbConf = "/usr/kivo/etc/smb.conf";
inline constexpr const char* kRsyncdConf = "/etc/rsyncd.conf";
inline constexpr const char* kPhotoLink = "/var/services/photo";

// What becomes of one smb.conf line: kept, dropped (an "ftp write only" that
// is off) or replaced by the three FTP switches (one that is on).
enum class FtpWriteOnly { Keep, Drop, Replace };
FtpWriteOnly FtpWriteOnlyLine(std::string_view line);
inline constexpr std::string_view kFtpDisableLines =
    "\tftp disable list=yes\n\tftp disable modify=yes\n\tftp disable download=yes\n";

// Where rsyncd.conf lines stand: before any "[module]" the settings hold for
// every module.
bool IsModuleHeader(std::string_view line);
// A global "charset" line whose value is utf-8 in any case.
bool IsUtf8Charset(std::string_view line);

}  // namespace kivo::updt::fileservice

// What the web-server and PHP steps share: their files and the text edits
// they make, kept apart from the file access so that each edit can be tried
// on any text. C++ only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo::updt::web {

inline constexpr const char* kOldPhpIni = "/usr/kivo/etc/php.ini";
inline constexpr const char* kUserSetting = "/usr/kivo/etc/php/user-setting.ini";
inline constexpr const char* kExtensionIni = "/usr/kivo/etc/php/extension.ini";
inline constexpr const char* kPreferenceDir = "/usr/kivo/etc/preference";
// Pair formats of the override file.
inline constexpr const char* kSettingFormat = "%s= %s\n";
inline constexpr const char* kExecDirFormat = "%s = %s\n";

// open_basedir with the preference folder put in front, as the step that
// adds it computes it: blanks trimmed, cut at the first ';'; an empty value
// (or one that begins with ';') stays empty. nullopt when the folder is
// listed already.
std::optional<std::string> BasedirAddPreference(std::string_view value);
// open_basedir without the preference folder: the first entry that is that
// folder whole, when another entry remains. nullopt when there is none to
// drop (also for an empty value).
std::optional<std::string> BasedirDropPreference(std::string_view value);

// Why an override file's open_basedir must be reset (0 unreadable, 1 the
// last entry is "display_errors", 2 it holds "display_errors= Off"), or -1.
int DisplayErrorsResetCase(bool readable, std::string_view value);

// The extension list's line with pdo_pgsql switched on, or nullopt when the
// line is not its commented form.
std::optional<std::string> EnablePdoPgsqlLine(std::string_view line);

// A site file with "RewriteOptions Inherit" after each "RewriteEngine on",
// where the next line is not that already.
std::string AltPortInherit(std::string_view text);

// open_basedir of the override file into szValue (4096 bytes): false after
// logging a failed read at the caller's line (an absent key reads empty).
bool ReadOpenBasedir(char* szValue, int cbValue, int line);
// Writes open_basedir; false after logging the failure at the caller's line.
bool WriteOpenBasedir(const std::string& value, int line);

// Switches a PHP extension; a failure is logged at the caller's line as
// "Failed to enable (disable) php extension [NAME], kivoerr=[...]". 0 or -1.
int SwitchExtension(const char* szExtension, bool enable, int line);

// Renames a service id in every firewall rule file, whole ids only (a name
// that merely contains it stays). true when the rename ran and succeeded.
bool RenameFirewallService(const char* szOld, const char* szNew);

// Only a port number from 1 to 65535 written in digits; else fallback.
std::string PortOr(std::string_view value, const char* fallback);

}  // namespace kivo::updt::web

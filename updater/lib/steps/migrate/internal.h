// What the migration steps share. Not part of the C interface.
#pragma once

namespace kivo::updater::migrate {

// The previous system's files, kept aside by the upgrade.
inline constexpr const char* kOldRoot = "/.old_patch_info";
inline constexpr const char* kOldInfo = "/.old_patch_info/kivoinfo.conf";

// The previous system's platform name; false when it cannot be read.
bool OldPlatform(char (&szPlatform)[32]);

}  // namespace kivo::updater::migrate

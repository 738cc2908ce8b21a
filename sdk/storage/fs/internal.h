#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivo::storage {

// One line of the kernel's mount table, with its octal escapes decoded.
struct MountEntry {
    std::string fsname, dir, type, opts;
};

// Splits one mount-table line; false when it has fewer than four fields.
bool ParseMountLine(std::string_view line, MountEntry* out);

// Reads "/proc/mounts"; false when it cannot be opened (errno kept).
// skipAufs drops the lines of type "aufs".
bool ReadMountTable(std::vector<MountEntry>* out, bool skipAufs = true);

// File-system type id of a statfs magic number, -1 for any other.
int FsTypeFromMagic(unsigned long magic);

// Bit of a mount-table type name in a type mask, 0 outside the name table.
int FsTypeBit(std::string_view name);

// Names the progress files of a device: /dev/vg1/volume_1 gives
// vg1.volume_1; never holds '/', at most 127 characters.
std::string DeviceToken(std::string_view devPath);

// True when dir equals path or is a folder above it ("/volume1" holds
// "/volume1/x" but not "/volume10").
bool PathHolds(std::string_view dir, std::string_view path);

}  // namespace kivo::storage

namespace kivo::storage {

// Codes of the file-system operations besides the core ones.
constexpr int kErrNoDir = 0xBE00;         // not a folder to walk
constexpr int kErrPathEnum = 0x6A00;      // the mount points could not be listed
constexpr int kErrExists = 0x0800;        // the last component exists and is no folder
constexpr int kErrNotDir = 0xA100;        // a middle component is no folder
constexpr int kErrMkdir = 0x3C00;         // a folder could not be made

}  // namespace kivo::storage

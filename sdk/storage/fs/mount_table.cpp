/*
 * Turns the kernel's mount table into records and holds the small lookups that go with it.
 * ReadMountTable feeds each line to ParseMountLine, which splits it into fields and then decodes
 * each one with Unescape. The other functions keep no state and work on their arguments alone:
 * they map file-system types to ids and mask bits, form progress-file names and test whether one
 * folder holds a path.
 */
#include <cstdio>
#include <cstdlib>

#include "internal.h"
#include "kivo_cxx/line_reader.h"
#include "kivo_cxx/raii.h"
#include "kivo_fs.h"

namespace kivo::storage {
namespace {

// The kernel writes blanks, tabs, line breaks and backslashes in names as
// a backslash and three octal digits.
std::string Unescape(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash with fewer than three characters after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // The first digit stops at 3 so the value fits a byte: \040 gives 0 * 64 + 4 * 8 + 0 =
            // 32, a blank.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

}  // namespace

bool ParseMountLine(std::string_view line, MountEntry* out)
{
    std::string_view f[4];
    size_t n = 0, i = 0;
    while (n < 4) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n'))
            ++i;
        if (i >= line.size())
            break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n')
            ++i;
        f[n++] = line.substr(start, i - start);
    }
    if (n < 4)
        return false;
    // Decoding must come after the split, or a blank inside a mount point's name would cut the
    // field in two. A short line has returned by now with *out untouched.
    out->fsname = Unescape(f[0]);
    out->dir = Unescape(f[1]);
    out->type = Unescape(f[2]);
    out->opts = Unescape(f[3]);
    return true;
}

bool ReadMountTable(std::vector<MountEntry>* out, bool skipAufs)
{
    // Cleared before the open, so a failed read leaves an empty table and not an old one.
    out->clear();
    UniqueFile f(std::fopen("/proc/mounts", "re"));
    if (!f)
        return false;
    LineReader lines(f.get());
    std::string_view line;
    while (lines.Next(line)) {
        MountEntry e;
        // Entries keep the order of the file, which callers rely on when two mounts share a
        // folder; lines too short to parse are dropped.
        if (ParseMountLine(line, &e) && !(skipAufs && e.type == "aufs"))
            out->push_back(std::move(e));
    }
    return true;
}

int FsTypeFromMagic(unsigned long magic)
{
    // The cast keeps the low 32 bits, so a magic such as 0xFF534D42 still matches if it was
    // sign-extended on its way through a wider signed type. No case yields FS_TYPE_EXT4.
    switch (static_cast<unsigned int>(magic)) {
    case 0x25521814:
        return FS_TYPE_REISERFS;
    case 0x4D44:
        return FS_TYPE_VFAT;
    case 0xEF53:
    case 0x6969:
    case 0x01021994:
        return FS_TYPE_EXT3;
    case 0x5346544E:
    case 0x65735546:
        return FS_TYPE_NTFS;
    case 0xFF534D42:
        return FS_TYPE_CIFS;
    case 0x482B:
        return FS_TYPE_HFSPLUS;
    case 0x9660:
        return FS_TYPE_ISO9660;
    case 0x15013346:
        return FS_TYPE_UDF;
    default:
        return FS_TYPE_UNKNOWN;
    }
}

int FsTypeBit(std::string_view name)
{
    // The whole name must match: "ext4" sits in slot 3 and gives 1 << 3 = 8.
    for (int id = 0; id < FS_TYPE_COUNT; ++id)
        if (name == g_rgszKivoFSTypeName[id])
            return 1 << id;
    return 0;
}

std::string DeviceToken(std::string_view dev)
{
    // The prefix is optional, so vg1/volume_1 and /dev/vg1/volume_1 give the same token.
    if (dev.substr(0, 5) == "/dev/")
        dev.remove_prefix(5);
    while (!dev.empty() && dev.front() == '/')
        dev.remove_prefix(1);
    std::string token(dev.substr(0, 127));
    for (char& c : token)
        if (c == '/')
            c = '.';
    return token;
}

bool PathHolds(std::string_view dir, std::string_view path)
{
    // "/volume1/" is treated as "/volume1", while the root keeps its single slash.
    while (dir.size() > 1 && dir.back() == '/')
        dir.remove_suffix(1);
    if (path.substr(0, dir.size()) != dir)
        return false;
    // For "/volume1" and "/volume10" the character at index 8 is '0', so the answer is false. The
    // size test comes first to keep that index in range, and the root needs its own test because
    // its slash is already part of the prefix.
    return path.size() == dir.size() || path[dir.size()] == '/' || dir == "/";
}

}  // namespace kivo::storage

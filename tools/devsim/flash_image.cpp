/*
 * Turns a readable flash description into a simulated flash under a device root, and reads such a
 * flash back as state, text or raw bytes. The parser judges single lines and makes each
 * partition's contents into bytes at once; BuildFlash then judges the geometry, composes the whole
 * image in memory, adds the directory entries and hands image and layout to kivo::flashsim. The
 * built-in boards go through the same parser as a user's text. The reading functions start from
 * the layout stored in the root, not from a description, so a flash must have been laid there
 * first. Functions that return an error string return an empty one on success.
 */
#include "flash_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sim/flash_sim.h"
#include "platform_fault.h"
#include "platform_flash.h"

namespace fs = std::filesystem;

namespace devsim {
namespace {

// The boards' flashes, 64 KiB erase blocks, small generated images.
const char* const kNormalBoard = R"(# normal board: 8 MiB of flash, the directory on /dev/mtd7
flash 0xFF800000 0x00800000 0x10000
directory 7
part 0 "RedBoot"        0xFF800000 0x00040000 pattern 1 0x0001A000
part 1 "zImage"         0xFF840000 0x00200000 pattern 2 0x00180000
part 2 "rd.gz"          0xFFA40000 0x00300000 pattern 3 0x00250000
part 3 "AllLib.tgz"     0xFFD40000 0x00240000 pattern 4 0x00200000
part 4 "vendor"         0xFFF80000 0x00010000 pattern 5 0x00001000
part 5 "kivocfg"        0xFFF90000 0x00050000 pattern 6 0x00008000
part 6 "RedBoot Config" 0xFFFE0000 0x00010000 pattern 7 0x00001000
part 7 "FIS Directory"  0xFFFF0000 0x00010000
)";

// The pattern seeds skip 4 and 6, so "vendor" (seed 5) and "RedBoot Config" (seed 7) hold the same
// bytes as on the normal board.
const char* const kJuniorBoard = R"(# junior board: 4 MiB of flash, the directory on /dev/mtd5
flash 0xFFC00000 0x00400000 0x10000
directory 5
part 0 "RedBoot"        0xFFC00000 0x00040000 pattern 1 0x0001A000
part 1 "zImage"         0xFFC40000 0x00180000 pattern 2 0x00140000
part 2 "rd.gz"          0xFFDC0000 0x00200000 pattern 3 0x001C0000
part 3 "vendor"         0xFFFC0000 0x00020000 pattern 5 0x00001000
part 4 "RedBoot Config" 0xFFFE0000 0x00010000 pattern 7 0x00001000
part 5 "FIS Directory"  0xFFFF0000 0x00010000
)";

// 967 units of 16 KiB; the partitions follow the normal board's patch table.
const char* const kFixedBoard = R"(# fixed-block board: 967 units of 16 KiB, eight partitions from 0
flash 0x00000000 0x00F1C000 0x4000
fixed
part 0 "RedBoot"        0x00000000 0x00040000 pattern 1 0x0001A000
part 1 "zImage"         0x00040000 0x00200000 pattern 2 0x00180000
part 2 "rd.gz"          0x00240000 0x00500000 pattern 3 0x00400000
part 3 "AllLib.tgz"     0x00740000 0x0074C000 pattern 4 0x00600000
part 4 "vendor"         0x00E8C000 0x00010000 pattern 5 0x00001000
part 5 "kivocfg"        0x00E9C000 0x00050000 pattern 6 0x00008000
part 6 "RedBoot Config" 0x00EEC000 0x00010000 pattern 7 0x00001000
part 7 "FIS Directory"  0x00EFC000 0x00020000
)";

// Deterministic bytes that differ from seed to seed.
std::string Pattern(uint32_t seed, size_t cb)
{
    std::string out(cb, '\0');
    // The state must not be zero, since the shifts and xors below would keep it there and give
    // only zero bytes.
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < cb; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each byte depends only on the seed and its position, so a shorter pattern is a prefix of
        // a longer one with the same seed.
        out[i] = static_cast<char>(x >> 24);
    }
    return out;
}

// Stores the most significant byte first whatever the host's byte order: 0xFFC40000 becomes FF C4
// 00 00.
void PutBe32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

uint32_t GetBe32(const unsigned char* p)
{
    // The bytes are widened to uint32_t before the shift; as plain int, a first byte of 0x80 or
    // more shifted by 24 would not fit the sign bit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Splits a line into words; "..." keeps blanks inside a word.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        // A # starts a comment only where a word would begin; inside a word or between quotes it
        // is an ordinary character.
        if (i >= line.size() || line[i] == '#')
            break;
        std::string w;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            // Without a closing quote the word runs to the end of the line. Empty quotes give an
            // empty word, which still counts as a word.
            w = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

// Accepts decimal, 0x hexadecimal and leading-0 octal, as base 0 of strtoull does. *out is written
// only on success.
bool Number(const std::string& s, uint64_t* out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    // strtoull leaves errno alone when it succeeds, so an old value has to be cleared for the
    // range check below to mean anything.
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    // *end is non-zero when characters are left over, so "12k" is refused and not read as 12.
    if (errno || *end)
        return false;
    *out = v;
    return true;
}

// *ok tells whether the file could be opened, which separates an empty file from one that is
// absent.
std::string ReadAll(const std::string& path, bool* ok)
{
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    std::ostringstream ss;
    // An empty file sets the fail bit of ss here, but str() still returns an empty string.
    ss << in.rdbuf();
    return ss.str();
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 folds upper case to lower: 'F' (0x46) becomes 'f' (0x66) and gives 15.
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The contents words after "part N NAME START SIZE".
std::string Contents(const std::vector<std::string>& w, size_t at, const std::string& baseDir,
                     std::string* out)
{
    // No data is stored here; BuildFlash leaves the partition erased, with a data length of 0.
    if (at >= w.size() || w[at] == "empty") {
        out->clear();
        return {};
    }
    const std::string& kind = w[at];
    uint64_t a = 0, b = 0;
    // The word count must match exactly. For `part 4 "vendor" START SIZE pattern 5 0x00001000`, at
    // is 5 and the line has 8 words. A wrong count or a bad number falls through to the error at
    // the end.
    if (kind == "pattern" && w.size() == at + 3 && Number(w[at + 1], &a) && Number(w[at + 2], &b)) {
        *out = Pattern(static_cast<uint32_t>(a), b);
        return {};
    }
    if (kind == "fill" && w.size() == at + 3 && Number(w[at + 1], &a) && Number(w[at + 2], &b) &&
        a <= 0xFF) {
        *out = std::string(b, static_cast<char>(a));
        return {};
    }
    if (kind == "text" && w.size() == at + 2) {
        *out = w[at + 1];
        return {};
    }
    // Two digits make one byte, so an odd number of them also ends as unknown contents.
    if (kind == "hex" && w.size() == at + 2 && w[at + 1].size() % 2 == 0) {
        out->clear();
        for (size_t i = 0; i < w[at + 1].size(); i += 2) {
            const int hi = HexDigit(w[at + 1][i]), lo = HexDigit(w[at + 1][i + 1]);
            if (hi < 0 || lo < 0)
                return "bad hex bytes";
            // "4F" gives 4 * 16 + 15 = 79.
            out->push_back(static_cast<char>(hi * 16 + lo));
        }
        return {};
    }
    if (kind == "file" && w.size() == at + 2) {
        const fs::path p = fs::path(w[at + 1]).is_absolute() ? fs::path(w[at + 1])
                                                             : fs::path(baseDir) / w[at + 1];
        bool ok = false;
        *out = ReadAll(p.string(), &ok);
        return ok ? std::string() : "cannot read " + p.string();
    }
    return "unknown contents \"" + kind + "\"";
}

// The image directory: one big-endian 256-byte entry per listed partition,
// then erased flash, which ends it.
std::string LayDirectory(const FlashDescription& d, std::string* pImage)
{
    // The index is used unchecked: BuildFlash has already refused one outside parts, and has
    // checked that every partition lies inside the image.
    const FlashPartition& dir = d.parts[d.directoryIndex];
    if (!dir.contents.empty())
        return "the directory partition is written by devsim: give it no contents";
    // Converts a flash address to an image offset; on the normal board 0xFFFF0000 - 0xFF800000 =
    // 0x7F0000.
    size_t at = uint64_t{dir.start} - d.base;
    for (const auto& p : d.parts) {
        if (!p.inDirectory)
            continue;
        // Checked before each entry is written, so entries cannot run into whatever follows the
        // partition. A 0x10000-byte directory has room for 256.
        if (at + 256 > uint64_t{dir.start} - d.base + dir.size)
            return "the directory partition is too small for its entries";
        // Starting from zeros pads the name with NULs and makes the bytes that are not set below
        // read as 0.
        unsigned char e[256] = {};
        // At most 15 bytes are copied, so the 16-byte name field keeps a terminating NUL.
        std::memcpy(e, p.name.data(), std::min<size_t>(p.name.size(), 15));
        // Start, size and data length sit at offsets 16, 24 and 32. ReadFlashState reads them from
        // the same places, so both must change together.
        PutBe32(e + 16, p.start);
        PutBe32(e + 24, p.size);
        PutBe32(e + 32, static_cast<uint32_t>(p.contents.size()));
        std::memcpy(pImage->data() + at, e, sizeof e);
        at += 256;
    }
    return {};
}

}  // namespace

// Uses a table of 256 remainders, built on the first call, to take in one byte per step, most
// significant bit first.
uint32_t PosixCksum(const std::string& data)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            table[i] = c;
        }
        ready = true;
    }
    uint32_t crc = 0;
    for (unsigned char c : data)
        crc = (crc << 8) ^ table[((crc >> 24) ^ c) & 0xFF];
    // The length follows the data, low byte first and without leading zero bytes: 0x1A000 feeds
    // 00, A0, 01. Runs of zero bytes leave crc at 0, so only this step tells their lengths apart.
    // Empty data feeds nothing and yields 0xFFFFFFFF.
    for (uint64_t n = data.size(); n; n >>= 8)
        crc = (crc << 8) ^ table[((crc >> 24) ^ n) & 0xFF];
    return ~crc;
}

// Either output pointer may be null. For an unknown name neither is written.
bool BoardFlash(const std::string& board, std::string* pText, FlashDescription* pFlash)
{
    const char* text = board == "normal"   ? kNormalBoard
                       : board == "junior" ? kJuniorBoard
                       : board == "fixed"  ? kFixedBoard
                                           : nullptr;
    if (!text)
        return false;
    if (pText)
        *pText = text;
    // The base directory has no effect here, because the built-in texts hold no "file" contents.
    if (pFlash)
        ParseFlashDescription(text, ".", pFlash);
    return true;
}

std::string ParseFlashDescription(const std::string& text, const std::string& baseDir,
                                  FlashDescription* out)
{
    // Filled locally and moved to *out at the end, so a failed parse leaves the caller's
    // description as it was.
    FlashDescription d;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool haveFlash = false;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a message matches the line in the
        // text.
        ++lineNo;
        const auto w = Words(line);
        if (w.empty())
            continue;
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        uint64_t a = 0, b = 0, c = 0;
        if (w[0] == "flash" && w.size() == 4 && Number(w[1], &a) && Number(w[2], &b) &&
            Number(w[3], &c)) {
            d.base = static_cast<uint32_t>(a);
            d.flashSize = static_cast<uint32_t>(b);
            d.eraseSize = static_cast<uint32_t>(c);
            haveFlash = true;
        } else if (w[0] == "directory" && w.size() == 2 && Number(w[1], &a)) {
            // The partitions may not have been read yet, so the range is left for BuildFlash to
            // check.
            d.directoryIndex = static_cast<int>(a);
        } else if (w[0] == "fixed" && w.size() == 1) {
            d.fixedBlocks = true;
        } else if (w[0] == "part" && w.size() >= 5 && Number(w[1], &a) && Number(w[3], &b) &&
                   Number(w[4], &c)) {
            // The number becomes N in /dev/mtdN and is the position in parts. After two
            // partitions, the next line must say "part 2".
            if (a != d.parts.size())
                return where + "partitions must come in order, from 0";
            if (w[2].size() > 15)
                return where + "a partition name has at most 15 characters";
            FlashPartition p;
            p.name = w[2];
            p.start = static_cast<uint32_t>(b);
            p.size = static_cast<uint32_t>(c);
            size_t at = 5;
            // A hidden partition still gets its window and device, but LayDirectory writes no
            // entry for it.
            if (at < w.size() && w[at] == "hidden") {
                p.inDirectory = false;
                ++at;
            }
            if (std::string e = Contents(w, at, baseDir, &p.contents); !e.empty())
                return where + e;
            d.parts.push_back(std::move(p));
        } else {
            // A known keyword with a wrong word count or an unreadable number ends here as well.
            return where + "cannot read \"" + line + "\"";
        }
    }
    if (!haveFlash)
        return "no \"flash BASE SIZE ERASESIZE\" line";
    *out = std::move(d);
    return {};
}

namespace {

// BoardFlash's result is not looked at: an unknown name would give an empty description, so pass
// only built-in names.
FlashDescription Board(const char* szBoard)
{
    FlashDescription d;
    BoardFlash(szBoard, nullptr, &d);
    return d;
}

}  // namespace

const FlashDescription& NormalBoardFlash()
{
    // Initialised on the first call; the reference stays valid until the process exits. Copy the
    // description to vary it.
    static const FlashDescription d = Board("normal");
    return d;
}

const FlashDescription& JuniorBoardFlash()
{
    static const FlashDescription d = Board("junior");
    return d;
}

const FlashDescription& FixedBoardFlash()
{
    static const FlashDescription d = Board("fixed");
    return d;
}

// Every check on the description comes before the first change on disk, so a refused description
// leaves the root's earlier flash untouched.
std::string BuildFlash(const std::string& root, const FlashDescription& d)
{
    // The zero test on eraseSize comes first because the remainder would otherwise divide by zero.
    if (d.eraseSize == 0 || d.flashSize == 0 || d.flashSize % d.eraseSize != 0)
        return "the flash size must be a non-zero multiple of the erase-block size";
    if (d.fixedBlocks) {
        if (d.directoryIndex >= 0)
            return "a fixed-block flash has no image directory";
        if (d.parts.size() != KIVOMTD_FIXED_PARTS)
            return "a fixed-block flash has eight partitions";
        // 64 bits wide, so a sum that passes 4 GiB does not wrap round to a matching start
        // address.
        uint64_t at = d.base;
        for (const auto& p : d.parts) {
            if (p.start != at)
                return "partition " + p.name + ": the partitions of a fixed-block flash follow one another from the flash's base";
            at += p.size;
        }
    } else if (d.directoryIndex < 0 || d.directoryIndex >= static_cast<int>(d.parts.size())) {
        return "the directory partition is not one of the partitions";
    }
    // 0xFF is erased flash. Gaps between partitions and the space after their contents keep this
    // value.
    std::string image(d.flashSize, '\xFF');
    kivo::flashsim::Layout layout;
    layout.base = d.base;
    layout.flashSize = d.flashSize;
    layout.eraseSize = d.eraseSize;
    layout.directoryIndex = d.directoryIndex;
    layout.fixedBlocks = d.fixedBlocks;
    // The fixed board gives 0x00F1C000 / 0x4000 = 967 units.
    layout.unitTotal = d.fixedBlocks ? d.flashSize / d.eraseSize : 0;
    for (size_t i = 0; i < d.parts.size(); ++i) {
        const FlashPartition& p = d.parts[i];
        const std::string who = "partition " + std::to_string(i) + " (" + p.name + "): ";
        // The start is compared first, as the subtraction would wrap below base. Working with
        // 64-bit offsets matters at the top of the address space: the normal board's directory
        // ends at 0xFFFF0000 + 0x10000, which is 0 in 32 bits, while its offset end 0x7F0000 +
        // 0x10000 equals the flash size and fits.
        if (p.start < d.base || uint64_t{p.start} - d.base + p.size > d.flashSize)
            return who + "lies outside the flash";
        if (p.size == 0 || p.start % d.eraseSize != 0 || p.size % d.eraseSize != 0)
            return who + "is not made of whole erase blocks";
        if (p.contents.size() > p.size)
            return who + "its contents are larger than the partition";
        const uint64_t off = uint64_t{p.start} - d.base;
        for (size_t j = 0; j < i; ++j) {
            const uint64_t o2 = uint64_t{d.parts[j].start} - d.base;
            // Both ranges exclude their end, so neighbours may touch: a partition at offset
            // 0x40000 does not overlap one that ends at 0x40000. Comparing with earlier partitions
            // only covers each pair once.
            if (off < o2 + d.parts[j].size && o2 < off + p.size)
                return who + "overlaps partition " + std::to_string(j);
        }
        std::copy(p.contents.begin(), p.contents.end(), image.begin() + static_cast<long>(off));
        layout.windows.push_back(
            {static_cast<int>(i), off, p.size, static_cast<uint32_t>(p.contents.size())});
    }
    // Done after the loop, once every partition has passed its bounds and overlap checks.
    if (!d.fixedBlocks)
        if (std::string e = LayDirectory(d, &image); !e.empty())
            return e;
    std::error_code ec;
    fs::create_directories(root + PLATFORM_SIM_FLASH_DIR, ec);
    fs::create_directories(root + "/dev", ec);
    if (ec)
        return "cannot create " + root + PLATFORM_SIM_FLASH_DIR + ": " + ec.message();
    // Leftovers of an earlier run must not act on the new flash. A file that is not there is no
    // error, and ec is not looked at.
    for (const char* f : {PLATFORM_FAULT_PLAN, PLATFORM_FAULT_FIRED, PLATFORM_FAULT_TRACE,
                          PLATFORM_SIM_FLASH_ANSWER})
        fs::remove(root + f, ec);
    // Windows of an earlier, larger flash would look like partitions.
    for (int i = static_cast<int>(d.parts.size()); i < 64; ++i)
        fs::remove(kivo::flashsim::WindowPath(root, i), ec);
    // The non-zero result is used as an errno value.
    if (int e = kivo::flashsim::CreateFlash(root, layout, image))
        return std::string("cannot write the flash: ") + std::strerror(e);
    return {};
}
std::string ReadFlashState(const std::string& root, FlashState* out)
{
    // The layout has to come first: it is what ReadWholeFlash is given to read the flash by.
    kivo::flashsim::Layout l;
    if (int e = kivo::flashsim::LoadLayout(root, &l))
        return std::string("no simulated flash: ") + std::strerror(e);
    std::string flash;
    if (int e = kivo::flashsim::ReadWholeFlash(root, l, &flash))
        return std::string("cannot read the flash: ") + std::strerror(e);
    FlashState s;
    s.base = l.base;
    s.flashSize = l.flashSize;
    s.eraseSize = l.eraseSize;
    s.flashCksum = PosixCksum(flash);
    s.directoryIndex = l.directoryIndex;
    s.fixedBlocks = l.fixedBlocks;
    s.unitTotal = l.unitTotal;
    for (const auto& w : l.windows) {
        FlashPartitionState p;
        p.index = w.index;
        p.device = "/dev/mtd" + std::to_string(w.index);
        // Turns the window's offset back into a flash address, the reverse of the step in
        // BuildFlash.
        p.start = static_cast<uint32_t>(l.base + w.offset);
        p.size = w.size;
        // Covers the full window, erased tail included, and not just the first dataLength bytes.
        p.cksum = PosixCksum(flash.substr(w.offset, w.size));
        p.dataLength = w.dataLength;
        s.parts.push_back(p);
        // A fixed-block flash is built with a negative index, which matches no window, so its
        // directory list stays empty.
        if (w.index != l.directoryIndex)
            continue;
        // Only whole entries are read. The window's end stops the scan when a full directory
        // leaves no erased entry behind it.
        for (uint64_t at = w.offset; at + 256 <= w.offset + w.size; at += 256) {
            const auto* e = reinterpret_cast<const unsigned char*>(flash.data() + at);
            if (e[0] == 0xFF)
                break;
            FlashDirectoryEntry d;
            // The limit of 16 keeps a name without a NUL from running on into the address field.
            d.name.assign(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), 16));
            d.base = GetBe32(e + 16);
            d.size = GetBe32(e + 24);
            d.dataLength = GetBe32(e + 32);
            s.directory.push_back(d);
        }
    }
    *out = std::move(s);
    return {};
}

std::string FormatFlashState(const FlashState& s)
{
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line, "flash 0x%08X, 0x%08X bytes, erase block 0x%X, cksum %u\n",
                  s.base, s.flashSize, s.eraseSize, s.flashCksum);
    text += line;
    // This form returns early: it shows each partition's data length in the device table and has
    // no directory table.
    if (s.fixedBlocks) {
        std::snprintf(line, sizeof line, "fixed blocks: %u units of 0x%X bytes\n", s.unitTotal,
                      s.eraseSize);
        text += line;
        text += "device      start       size        data_length cksum\n";
        for (const auto& p : s.parts) {
            std::snprintf(line, sizeof line, "%-11s 0x%08X  0x%08X  0x%08X  %u\n", p.device.c_str(),
                          p.start, p.size, p.dataLength, p.cksum);
            text += line;
        }
        return text;
    }
    text += "device      start       size        cksum\n";
    for (const auto& p : s.parts) {
        std::snprintf(line, sizeof line, "%-11s 0x%08X  0x%08X  %u%s\n", p.device.c_str(), p.start,
                      p.size, p.cksum, p.index == s.directoryIndex ? "  (directory)" : "");
        text += line;
    }
    text += "directory entry   flash_base  size        data_length\n";
    // These values were read from the flash bytes, not from the layout, so they can differ from
    // the table above once the directory has been rewritten.
    for (const auto& d : s.directory) {
        std::snprintf(line, sizeof line, "%-17s 0x%08X  0x%08X  0x%08X\n", d.name.c_str(), d.base,
                      d.size, d.dataLength);
        text += line;
    }
    return text;
}

// An empty result means the layout or the flash could not be read, so rule that out before
// comparing two snapshots.
std::string FlashSnapshot(const std::string& root)
{
    kivo::flashsim::Layout l;
    if (kivo::flashsim::LoadLayout(root, &l) != 0)
        return {};
    std::string snap;
    // The normal board's last window gives "window 7 8323072 65536"; the data length is added only
    // for a fixed-block flash.
    for (const auto& w : l.windows)
        snap += "window " + std::to_string(w.index) + " " + std::to_string(w.offset) + " " +
                std::to_string(w.size) +
                (l.fixedBlocks ? " " + std::to_string(w.dataLength) : std::string()) + "\n";
    if (kivo::flashsim::ReadWholeFlash(root, l, &snap) != 0)
        return {};
    return snap;
}

std::string ReadPartition(const std::string& root, int index)
{
    kivo::flashsim::Layout l;
    // TakeInOutsideWrites has to succeed before the window file is read.
    if (kivo::flashsim::LoadLayout(root, &l) != 0 ||
        kivo::flashsim::TakeInOutsideWrites(root, l) != 0)
        return {};
    bool ok = false;
    // ok is not passed on: an unreadable window file gives an empty string, as the failures above
    // do.
    return ReadAll(kivo::flashsim::WindowPath(root, index), &ok);
}

}  // namespace devsim

// The simulated flash of a device root: built from a readable description,
// shown as a layout with a checksum of every partition. Used by
// `devsim flash`, by the tests and by the demo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

struct FlashPartition {
    std::string name;     // name in the image directory
    uint32_t start = 0;   // flash address
    uint32_t size = 0;    // bytes, a multiple of the erase-block size
    std::string contents; // image bytes at the start of the partition (the rest is 0xFF)
    bool inDirectory = true;
};

struct FlashDescription {
    uint32_t base = 0;       // flash address of the first byte
    uint32_t flashSize = 0;  // bytes of the flash
    uint32_t eraseSize = 0;  // bytes of one erase block
    int directoryIndex = -1; // /dev/mtdN holding the image directory
    // One fixed-block device divided by its driver into eight partitions laid
    // one after the other from base, in units of eraseSize bytes; no directory.
    bool fixedBlocks = false;
    std::vector<FlashPartition> parts; // /dev/mtd0, /dev/mtd1, ... in order
};

// The normal board (8 partitions, directory on /dev/mtd7) and the junior
// board (6 partitions, directory on /dev/mtd5), with small generated images.
// Each is made once per process: the fault walks lay one at every run.
const FlashDescription& NormalBoardFlash();
const FlashDescription& JuniorBoardFlash();
// The fixed-block board: 967 units of 16 KiB in eight partitions, the data
// length of each what its contents give.
const FlashDescription& FixedBoardFlash();

// Parses the readable form (see tools/devsim/README.md). Relative "file"
// paths are taken from baseDir. Returns "" or what is wrong.
std::string ParseFlashDescription(const std::string& text, const std::string& baseDir,
                                  FlashDescription* out);
// The readable form of a board's built-in flash ("normal", "junior" or
// "fixed"), and the flash itself; false for another name.
bool BoardFlash(const std::string& board, std::string* pText, FlashDescription* pFlash = nullptr);

// Lays the simulated flash into root ("/" from inside a device root): the
// layout, the flash image, /dev/mtdN and the image directory. Removes any
// fault plan. Returns "" or what went wrong.
std::string BuildFlash(const std::string& root, const FlashDescription& d);

struct FlashPartitionState {
    int index = 0;
    std::string device; // /dev/mtdN
    uint32_t start = 0; // flash address of the window
    uint32_t size = 0;
    uint32_t cksum = 0; // POSIX cksum CRC of the window
    uint32_t dataLength = 0; // fixed-block flash: as the driver lists it
};

struct FlashDirectoryEntry {
    std::string name;
    uint32_t base = 0, size = 0, dataLength = 0;
};

struct FlashState {
    uint32_t base = 0, flashSize = 0, eraseSize = 0;
    int directoryIndex = -1;
    bool fixedBlocks = false;
    uint32_t unitTotal = 0;
    std::vector<FlashPartitionState> parts;
    std::vector<FlashDirectoryEntry> directory;
    uint32_t flashCksum = 0; // of the whole flash
};

// Reads the simulated flash of root. Returns "" or what went wrong.
std::string ReadFlashState(const std::string& root, FlashState* out);
// The layout as printed by `devsim flash show`.
std::string FormatFlashState(const FlashState& s);
// Every byte of the flash, window extents (and a fixed-block flash's data
// lengths) included: equal snapshots mean byte-identical flashes.
std::string FlashSnapshot(const std::string& root);
// The bytes of one partition window.
std::string ReadPartition(const std::string& root, int index);

// POSIX cksum CRC of data (what /usr/bin/cksum prints first).
uint32_t PosixCksum(const std::string& data);

}  // namespace devsim

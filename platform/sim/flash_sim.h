// The simulated flash behind the sim build's /dev/mtdN, shared with the
// devsim tool that builds and shows it. Every function takes the device
// root's path as a prefix ("" inside the root).
//
// The flash is one byte space. Each partition is a window onto it, kept as
// the regular file /dev/mtdN; windows may overlap while a resize is under
// way, and a write reaches every window that covers the bytes. The file
// "flash" holds the bytes that no window covers (and is brought up to date
// with all windows before a window moves). A window that is not as this code
// left it (its time stamp is not the clean mark) was written from outside,
// by dd, and is taken in before the next request.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kivo::flashsim {

struct Window {
    int index = -1;      // N of /dev/mtdN
    uint64_t offset = 0; // from the first byte of the flash
    uint32_t size = 0;
    uint32_t dataLength = 0; // fixed-block flash: what the driver lists with it
};

struct Layout {
    uint32_t base = 0; // flash address of offset 0
    uint32_t flashSize = 0;
    uint32_t eraseSize = 0;
    std::vector<Window> windows; // in index order
    std::set<uint64_t> lockedBlocks; // erase-block numbers
    int directoryIndex = -1; // window holding the image directory (for tools)
    // A fixed-block flash: one device divided by its driver into windows laid
    // one after the other from offset 0, in units of eraseSize bytes.
    bool fixedBlocks = false;
    uint32_t unitTotal = 0; // units the device was last divided into
};

std::string LayoutPath(const std::string& root);
std::string FlashPath(const std::string& root);
std::string WindowPath(const std::string& root, int index);

// N of "/dev/mtdN", or -1.
int DeviceIndex(const char* szDevice);

// 0, or an errno value.
int LoadLayout(const std::string& root, Layout* out);
int SaveLayout(const std::string& root, const Layout& layout);
Window* FindWindow(Layout& layout, int index);

// Writes a new flash: image bytes (flashSize of them) and the windows.
int CreateFlash(const std::string& root, const Layout& layout, const std::string& image);

// Takes in windows written from outside. 0 or an errno value.
int TakeInOutsideWrites(const std::string& root, const Layout& layout);

// Brings the "flash" file up to date with every window.
int FlushWindows(const std::string& root, const Layout& layout);

// Writes cb bytes at flash offset `at` into every window covering them (and
// into "flash" when bAlsoFlash). Windows touched are added to *pTouched.
// ownFd, when given, is an open descriptor of window ownIndex's file.
int WriteThrough(const std::string& root, const Layout& layout, uint64_t at, const void* pData,
                 size_t cb, std::set<int>* pTouched, bool bAlsoFlash = false, int ownIndex = -1,
                 int ownFd = -1);

// Marks the windows as this code left them.
void MarkClean(const std::string& root, const std::set<int>& windows);

// Gives window `index` a new extent and cuts its file afresh from the flash.
int MoveWindow(const std::string& root, Layout& layout, int index, uint64_t offset, uint32_t size);

// Fixed-block flash: lays the windows afresh one after the other from 0 with
// units[i] units each (data lengths kept, cut to the new sizes) and cuts
// their files from the flash. EINVAL for a count of 0 or more units than the
// total; the layout is unchanged then.
int SetFixedExtents(const std::string& root, Layout& layout, const std::vector<uint32_t>& units);

// Every byte of the flash as it stands (windows included), appended to *out.
int ReadWholeFlash(const std::string& root, const Layout& layout, std::string* out);

}  // namespace kivo::flashsim

/*
 * Simulates a flash chip with ordinary files: a text layout, one file of the whole flash, and one
 * file for each partition window, which may overlap. Layout offsets count from the start of the
 * flash, positions in a window file from that window. WriteThrough gives a write to every window
 * that shares its range, but updates the whole-flash file only on request, so that file must be
 * flushed from the windows before extents change. A fixed file time marks windows as known, which
 * is how writes by other programs are found and taken in. File operations return 0 or an errno
 * value.
 */
#include "flash_sim.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/raii.h"
#include "platform_flash.h"

namespace kivo::flashsim {
namespace {

// Time stamp a window keeps while its file holds what this code wrote; any
// write from outside gives it the current time instead.
constexpr time_t kCleanMark = 946684800; // 2000-01-01

// Never yields 0, which callers would take for success: a pwrite that returns 0 need not set
// errno, and may end as EIO here.
int Errno()
{
    return errno ? errno : EIO;
}

int PreadAll(int fd, void* pBuf, size_t cb, uint64_t at)
{
    auto* p = static_cast<char*>(pBuf);
    while (cb > 0) {
        const ssize_t n = ::pread(fd, p, cb, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Errno();
        if (n == 0) {
            std::memset(p, 0xFF, cb); // past the end of a short file: erased flash
            return 0;
        }
        p += n;
        cb -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    return 0;
}

int PwriteAll(int fd, const void* pBuf, size_t cb, uint64_t at)
{
    const auto* p = static_cast<const char*>(pBuf);
    while (cb > 0) {
        const ssize_t n = ::pwrite(fd, p, cb, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Errno();
        p += n;
        cb -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    return 0;
}

// Copies cb bytes from one descriptor to another.
int CopyRange(int from, uint64_t fromAt, int to, uint64_t toAt, uint64_t cb)
{
    // Shared by all calls, so two copies must not run at the same time.
    static char buf[64 * 1024];
    while (cb > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(cb, sizeof buf));
        if (int e = PreadAll(from, buf, n, fromAt))
            return e;
        if (int e = PwriteAll(to, buf, n, toAt))
            return e;
        fromAt += n;
        toAt += n;
        cb -= n;
    }
    return 0;
}

bool Overlap(const Window& w, uint64_t at, uint64_t cb, uint64_t* pFrom, uint64_t* pTo)
{
    // Ranges are half open. A window at 0x20000 of size 0x20000 and a write of 0x20000 bytes at
    // 0x30000 share 0x30000 to 0x40000; ranges that only touch give from == to and no overlap.
    const uint64_t from = std::max<uint64_t>(w.offset, at);
    const uint64_t to = std::min<uint64_t>(w.offset + w.size, at + cb);
    if (from >= to)
        return false;
    *pFrom = from;
    *pTo = to;
    return true;
}

}  // namespace

std::string LayoutPath(const std::string& root)
{
    return root + PLATFORM_SIM_FLASH_DIR "/layout";
}

std::string FlashPath(const std::string& root)
{
    return root + PLATFORM_SIM_FLASH_DIR "/flash";
}

std::string WindowPath(const std::string& root, int index)
{
    return root + "/dev/mtd" + std::to_string(index);
}

int DeviceIndex(const char* szDevice)
{
    if (!szDevice || std::strncmp(szDevice, "/dev/mtd", 8) != 0)
        return -1;
    const char* p = szDevice + 8;
    // At least one and at most three digits, so n stays within 999. "/dev/mtd12" gives 12, while
    // "/dev/mtdblock0" and "/dev/mtd3ro" give -1.
    if (*p < '0' || *p > '9' || std::strlen(p) > 3)
        return -1;
    int n = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        n = n * 10 + (*p - '0');
    }
    return n;
}

int LoadLayout(const std::string& root, Layout* out)
{
    UniqueFile f(std::fopen(LayoutPath(root).c_str(), "re"));
    if (!f)
        return ENOENT;
    Layout l;
    char line[256];
    bool haveFlash = false;
    std::vector<std::pair<int, uint32_t>> lengths;
    while (std::fgets(line, sizeof line, f.get())) {
        char word[16] = {};
        // %lli takes decimal and 0x numbers alike; it stores a signed value.
        long long sa = 0, sb = 0, sc = 0;
        // n counts the keyword too, and each keyword needs its exact count: "window 2 0x40000
        // 0x20000" gives 4, for index, offset and size. A blank line gives a negative n and is
        // skipped.
        const int n = std::sscanf(line, "%15s %lli %lli %lli", word, &sa, &sb, &sc);
        if (n <= 0 || word[0] == '#')
            continue;
        if (sa < 0 || sb < 0 || sc < 0)
            return EINVAL;
        const auto a = static_cast<unsigned long long>(sa), b = static_cast<unsigned long long>(sb),
                   c = static_cast<unsigned long long>(sc);
        if (std::strcmp(word, "flash") == 0 && n == 4) {
            l.base = static_cast<uint32_t>(a);
            l.flashSize = static_cast<uint32_t>(b);
            l.eraseSize = static_cast<uint32_t>(c);
            haveFlash = true;
        } else if (std::strcmp(word, "window") == 0 && n == 4) {
            l.windows.push_back({static_cast<int>(a), b, static_cast<uint32_t>(c)});
        } else if (std::strcmp(word, "directory") == 0 && n == 2) {
            l.directoryIndex = static_cast<int>(a);
        } else if (std::strcmp(word, "fixed") == 0 && n == 2) {
            l.fixedBlocks = true;
            l.unitTotal = static_cast<uint32_t>(a);
        } else if (std::strcmp(word, "datalen") == 0 && n == 3) {
            lengths.push_back({static_cast<int>(a), static_cast<uint32_t>(b)});
        } else if (std::strcmp(word, "lock") == 0 && n == 3) {
            // The line holds a first block and a count: "lock 8 4" locks blocks 8 to 11.
            for (unsigned long long i = 0; i < b; ++i)
                l.lockedBlocks.insert(a + i);
        } else {
            return EINVAL;
        }
    }
    if (!haveFlash || l.eraseSize == 0)
        return EINVAL;
    // Index order matters: SetFixedExtents gives the i-th unit count to the i-th window.
    std::sort(l.windows.begin(), l.windows.end(),
              [](const Window& x, const Window& y) { return x.index < y.index; });
    for (const auto& [index, length] : lengths) {
        Window* w = FindWindow(l, index);
        if (!w)
            return EINVAL;
        w->dataLength = length;
    }
    *out = std::move(l);
    return 0;
}

int SaveLayout(const std::string& root, const Layout& l)
{
    std::string text;
    char line[128];
    std::snprintf(line, sizeof line, "flash 0x%08X 0x%08X 0x%X\n", l.base, l.flashSize, l.eraseSize);
    text += line;
    if (l.directoryIndex >= 0) {
        std::snprintf(line, sizeof line, "directory %d\n", l.directoryIndex);
        text += line;
    }
    if (l.fixedBlocks) {
        std::snprintf(line, sizeof line, "fixed %u\n", l.unitTotal);
        text += line;
    }
    for (const auto& w : l.windows) {
        std::snprintf(line, sizeof line, "window %d 0x%08llX 0x%08X\n", w.index,
                      static_cast<unsigned long long>(w.offset), w.size);
        text += line;
        if (l.fixedBlocks) {
            std::snprintf(line, sizeof line, "datalen %d 0x%08X\n", w.index, w.dataLength);
            text += line;
        }
    }
    // Neighbouring blocks are joined into one line: 4, 5, 6 and 9 become "lock 4 3" and "lock 9
    // 1".
    for (auto it = l.lockedBlocks.begin(); it != l.lockedBlocks.end();) {
        uint64_t first = *it, count = 0;
        while (it != l.lockedBlocks.end() && *it == first + count) {
            ++count;
            ++it;
        }
        std::snprintf(line, sizeof line, "lock %llu %llu\n", static_cast<unsigned long long>(first),
                      static_cast<unsigned long long>(count));
        text += line;
    }
    const std::string path = LayoutPath(root);
    // Written beside the old file and renamed over it, so a reader finds either the old layout or
    // the full new one, and a failure before the rename leaves the old one in place.
    const std::string tmp = path + ".new";
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd)
        return Errno();
    if (int e = PwriteAll(fd.get(), text.data(), text.size(), 0))
        return e;
    if (fd.close() != 0 || ::rename(tmp.c_str(), path.c_str()) != 0)
        return Errno();
    return 0;
}

Window* FindWindow(Layout& l, int index)
{
    for (auto& w : l.windows)
        if (w.index == index)
            return &w;
    return nullptr;
}

// A failed stamp is not reported; the window then looks changed and TakeInOutsideWrites takes it
// in again.
void MarkClean(const std::string& root, const std::set<int>& windows)
{
    const struct timespec times[2] = {{kCleanMark, 0}, {kCleanMark, 0}};
    for (int i : windows)
        ::utimensat(AT_FDCWD, WindowPath(root, i).c_str(), times, 0);
}

int CreateFlash(const std::string& root, const Layout& l, const std::string& image)
{
    if (image.size() != l.flashSize)
        return EINVAL;
    {
        UniqueFd fd(::open(FlashPath(root).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd)
            return Errno();
        if (int e = PwriteAll(fd.get(), image.data(), image.size(), 0))
            return e;
        if (fd.close() != 0)
            return Errno();
    }
    std::set<int> all;
    for (const auto& w : l.windows) {
        if (w.offset + w.size > l.flashSize)
            return EINVAL;
        UniqueFd fd(::open(WindowPath(root, w.index).c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd)
            return Errno();
        if (int e = PwriteAll(fd.get(), image.data() + w.offset, w.size, 0))
            return e;
        if (fd.close() != 0)
            return Errno();
        all.insert(w.index);
    }
    MarkClean(root, all);
    // Saved last, so a new layout appears only once all the files it describes are written.
    return SaveLayout(root, l);
}

int WriteThrough(const std::string& root, const Layout& l, uint64_t at, const void* pData, size_t cb,
                 std::set<int>* pTouched, bool bAlsoFlash, int ownIndex, int ownFd)
{
    // at is an offset in the flash. For 0x20000 bytes at 0x30000, a window at 0x40000 gets the
    // data from p + 0x10000 on, at position 0 of its file.
    const auto* p = static_cast<const char*>(pData);
    for (const auto& w : l.windows) {
        uint64_t from, to;
        if (!Overlap(w, at, cb, &from, &to))
            continue;
        if (pTouched)
            pTouched->insert(w.index);
        if (w.index == ownIndex && ownFd >= 0) {
            if (int e = PwriteAll(ownFd, p + (from - at), to - from, from - w.offset))
                return e;
            continue;
        }
        UniqueFd fd(::open(WindowPath(root, w.index).c_str(), O_WRONLY | O_CLOEXEC));
        if (!fd)
            return Errno();
        if (int e = PwriteAll(fd.get(), p + (from - at), to - from, from - w.offset))
            return e;
    }
    // Without this, bytes outside every window are stored nowhere, and the flash file lags behind
    // the windows until FlushWindows.
    if (bAlsoFlash) {
        UniqueFd fd(::open(FlashPath(root).c_str(), O_WRONLY | O_CLOEXEC));
        if (!fd)
            return Errno();
        if (int e = PwriteAll(fd.get(), p, cb, at))
            return e;
    }
    return 0;
}

int TakeInOutsideWrites(const std::string& root, const Layout& l)
{
    struct Changed {
        const Window* w;
        struct timespec when;
    };
    std::vector<Changed> changed;
    for (const auto& w : l.windows) {
        struct stat st;
        if (::stat(WindowPath(root, w.index).c_str(), &st) != 0)
            return Errno();
        // A stamp that differs even by a nanosecond counts as an outside write, and so does a
        // wrong size with the stamp intact.
        if (st.st_mtim.tv_sec != kCleanMark || st.st_mtim.tv_nsec != 0 ||
            static_cast<uint64_t>(st.st_size) != w.size)
            changed.push_back({&w, st.st_mtim});
    }
    if (changed.empty())
        return 0;
    // The latest writer wins where windows overlap.
    std::sort(changed.begin(), changed.end(), [](const Changed& a, const Changed& b) {
        return a.when.tv_sec != b.when.tv_sec ? a.when.tv_sec < b.when.tv_sec
                                              : a.when.tv_nsec < b.when.tv_nsec;
    });
    UniqueFd flash(::open(FlashPath(root).c_str(), O_RDWR | O_CLOEXEC));
    if (!flash)
        return Errno();
    std::set<int> touched;
    for (const auto& c : changed) {
        const Window& w = *c.w;
        const std::string path = WindowPath(root, w.index);
        std::string bytes(w.size, '\xFF');
        {
            UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            if (!fd)
                return Errno();
            struct stat st;
            if (::fstat(fd.get(), &st) != 0)
                return Errno();
            // A window cut short from outside keeps the flash's bytes past its end.
            const uint64_t have = std::min<uint64_t>(static_cast<uint64_t>(st.st_size), w.size);
            if (int e = PreadAll(fd.get(), bytes.data(), have, 0))
                return e;
            // For a window of 0x20000 bytes with 0x8000 in its file, the other 0x18000 come from
            // the flash at the window's offset plus 0x8000.
            if (have < w.size)
                if (int e = PreadAll(flash.get(), bytes.data() + have, w.size - have, w.offset + have))
                    return e;
        }
        if (::truncate(path.c_str(), w.size) != 0)
            return Errno();
        if (int e = WriteThrough(root, l, w.offset, bytes.data(), bytes.size(), &touched, true))
            return e;
    }
    // Stamped only after everything is written; after an error the windows still look changed and
    // the next call takes them in again.
    MarkClean(root, touched);
    return 0;
}

int FlushWindows(const std::string& root, const Layout& l)
{
    UniqueFd flash(::open(FlashPath(root).c_str(), O_WRONLY | O_CLOEXEC));
    if (!flash)
        return Errno();
    // Where windows overlap, the later one in the list decides; the order makes no difference as
    // long as their shared bytes are equal.
    for (const auto& w : l.windows) {
        UniqueFd fd(::open(WindowPath(root, w.index).c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd)
            return Errno();
        if (int e = CopyRange(fd.get(), 0, flash.get(), w.offset, w.size))
            return e;
    }
    return 0;
}

int MoveWindow(const std::string& root, Layout& l, int index, uint64_t offset, uint32_t size)
{
    Window* w = FindWindow(l, index);
    if (!w)
        return ENODEV;
    // Writes made through handles may be only in the window files, so they are brought into the
    // flash file first; otherwise the copy from the new extent would show old bytes.
    if (int e = FlushWindows(root, l))
        return e;
    UniqueFd flash(::open(FlashPath(root).c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd fd(::open(WindowPath(root, index).c_str(), O_WRONLY | O_CLOEXEC));
    if (!flash || !fd)
        return Errno();
    // The caller must have checked that offset and size lie within the flash. The window file is
    // rewritten in place, not replaced, so descriptors already open on it stay valid.
    if (int e = CopyRange(flash.get(), offset, fd.get(), 0, size))
        return e;
    if (::ftruncate(fd.get(), size) != 0)
        return Errno();
    fd.reset();
    w->offset = offset;
    w->size = size;
    MarkClean(root, {index});
    return SaveLayout(root, l);
}

int SetFixedExtents(const std::string& root, Layout& l, const std::vector<uint32_t>& units)
{
    if (!l.fixedBlocks || units.size() != l.windows.size())
        return EINVAL;
    uint64_t total = 0;
    for (uint32_t n : units) {
        if (n == 0)
            return EINVAL;
        total += n;
    }
    // The second test also keeps the 32-bit size computed below from overflowing, as flashSize
    // itself is 32 bits.
    if (total > l.unitTotal || total * l.eraseSize > l.flashSize)
        return EINVAL;
    // All windows are flushed before the first is refilled, because a window's new extent may hold
    // bytes that belonged to another.
    if (int e = FlushWindows(root, l))
        return e;
    UniqueFd flash(::open(FlashPath(root).c_str(), O_RDONLY | O_CLOEXEC));
    if (!flash)
        return Errno();
    uint64_t offset = 0;
    std::set<int> all;
    // Windows are laid end to end from offset 0: with 0x10000-byte blocks, units 2, 4 and 1 give
    // offsets 0, 0x20000 and 0x60000. An error in this loop leaves l partly changed, so a caller
    // must not go on using it.
    for (size_t i = 0; i < units.size(); ++i) {
        Window& w = l.windows[i];
        w.offset = offset;
        w.size = units[i] * l.eraseSize;
        // The data length is kept within the window: 0x18000 is cut to 0x10000 when the window
        // shrinks to that size.
        w.dataLength = std::min(w.dataLength, w.size);
        offset += w.size;
        UniqueFd fd(::open(WindowPath(root, w.index).c_str(), O_WRONLY | O_CLOEXEC));
        if (!fd)
            return Errno();
        if (int e = CopyRange(flash.get(), w.offset, fd.get(), 0, w.size))
            return e;
        if (::ftruncate(fd.get(), w.size) != 0)
            return Errno();
        all.insert(w.index);
    }
    MarkClean(root, all);
    return SaveLayout(root, l);
}

int ReadWholeFlash(const std::string& root, const Layout& l, std::string* out)
{
    // Outside writes are taken in before the flush, so that they reach overlapping windows first.
    // Flushing alone would let an overlapping window later in the list overwrite them.
    if (int e = TakeInOutsideWrites(root, l))
        return e;
    if (int e = FlushWindows(root, l))
        return e;
    UniqueFd flash(::open(FlashPath(root).c_str(), O_RDONLY | O_CLOEXEC));
    if (!flash)
        return Errno();
    // Appends to what out already holds, and cuts it back to that length if reading fails.
    const size_t at = out->size();
    out->resize(at + l.flashSize);
    if (int e = PreadAll(flash.get(), out->data() + at, l.flashSize, 0)) {
        out->resize(at);
        return e;
    }
    return 0;
}

}  // namespace kivo::flashsim

// The MTD requests of the sim build, answered from the simulated flash of the
// device root (flash_sim.h), with the faults of the device root's plan.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "flash_sim.h"
#include "platform_fault.h"
#include "platform_flash.h"

namespace {

using kivo::flashsim::Layout;
using kivo::flashsim::Window;

constexpr int kFirstFd = 1000; // far from real descriptors, so a mix-up shows
const std::string kRoot;       // the product runs inside the device root

// Begin compares accmode with the mode a request refuses. pos counts from the window's start, and
// only reads and writes advance it. touched gathers the windows whose files this handle changed,
// overlapping neighbours included, for stamping at close.
struct Handle {
    std::string device;
    int index = -1;
    int accmode = O_RDONLY;
    uint64_t pos = 0;
    int fd = -1; // the window's own file
    std::set<int> touched;
};

// Slots are indexed by descriptor minus kFirstFd. A closed handle leaves an empty slot, and an
// open may grow the vector and move its elements, so a pointer from Get must not be kept across an
// open.
std::vector<std::optional<Handle>>& Handles()
{
    static std::vector<std::optional<Handle>> handles;
    return handles;
}

Handle* Get(int fd)
{
    auto& hs = Handles();
    const int i = fd - kFirstFd;
    if (i < 0 || i >= static_cast<int>(hs.size()) || !hs[i]) {
        errno = EBADF;
        return nullptr;
    }
    return &*hs[i];
}

int FlashFail(int e)
{
    errno = e;
    return -1;
}

// The layout as last read from the device root; only this process changes
// it while a partition is open, so it is read again at every open.
Layout& Cached()
{
    static Layout layout;
    return layout;
}

int Reload()
{
    Layout l;
    if (int e = kivo::flashsim::LoadLayout(kRoot, &l))
        return e;
    Cached() = std::move(l);
    return 0;
}

// The layout with this handle's window; errno on failure.
bool LoadWindow(Handle& h, Layout* l, Window** w)
{
    *l = Cached();
    *w = kivo::flashsim::FindWindow(*l, h.index);
    // The window points into the caller's copy of the layout, so it is good only while that copy
    // lives. Changes to the copy stay private until the request assigns it back to Cached().
    if (!*w) {
        errno = ENOENT; // as for a /dev/mtdN the board does not have
        return false;
    }
    return true;
}

bool Event(const Handle& h, int kind)
{
    if (int e = PlatformFaultEvent(h.device.c_str(), kind)) {
        errno = e;
        return false;
    }
    return true;
}

// The handle of fd with the layout and its window, once the plan lets the
// event of kind pass; NULL with errno set otherwise. A handle opened with
// refusedMode (O_RDONLY for writes, O_WRONLY for reads) is refused.
Handle* Begin(int fd, int kind, Layout* l, Window** w, int refusedMode = -1)
{
    // Descriptor and access mode are checked before the fault plan is asked, so a request refused
    // here causes no event. The default refusedMode of -1 equals no access mode, and O_RDWR passes
    // both reads and writes.
    Handle* h = Get(fd);
    if (!h)
        return nullptr;
    if (h->accmode == refusedMode) {
        errno = EBADF;
        return nullptr;
    }
    if (!Event(*h, kind) || !LoadWindow(*h, l, w))
        return nullptr;
    return h;
}

// A region within the partition, whole erase blocks.
bool ValidRegion(const Layout& l, const Window& w, const KIVOMTD_REGION* r)
{
    if (!r || r->length == 0 || r->start % l.eraseSize != 0 || r->length % l.eraseSize != 0)
        return false;
    // start counts from the window's beginning. The sum is taken in 64 bits: 0xFFFF0000 plus
    // 0x20000 gives 0x100010000 and is refused, where 32 bits would wrap to 0x10000.
    return static_cast<uint64_t>(r->start) + r->length <= w.size;
}

bool Locked(const Layout& l, uint64_t at, uint64_t cb)
{
    // Takes an offset in the whole flash. An empty range is answered first because at + cb - 1
    // would wrap at offset 0. With 0x10000-byte blocks, 2 bytes at 0x1FFFF cover blocks 1 and 2;
    // the first locked block from 1 on counts only if it is at most 2.
    if (l.lockedBlocks.empty() || cb == 0)
        return false;
    const uint64_t first = at / l.eraseSize, last = (at + cb - 1) / l.eraseSize;
    auto it = l.lockedBlocks.lower_bound(first);
    return it != l.lockedBlocks.end() && *it <= last;
}

// Writes 0xFF through every window that shares the range, at most 256 KiB at a time: 320 KiB goes
// out as 256 and then 64. An error leaves the earlier pieces erased.
int FillErased(Handle& h, const Layout& l, uint64_t at, uint64_t cb)
{
    static const std::string ff(256 * 1024, '\xFF');
    while (cb > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(cb, ff.size()));
        if (int e = kivo::flashsim::WriteThrough(kRoot, l, at, ff.data(), n, &h.touched, false, h.index, h.fd))
            return e;
        at += n;
        cb -= n;
    }
    return 0;
}

void PutBe32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The handle of "/dev/mtd0" on a fixed-block flash for one of its driver's
// requests; NULL with errno set otherwise.
Handle* BeginFixed(int fd, Layout* l)
{
    Window* w;
    Handle* h = Begin(fd, PLATFORM_FAULT_DRIVER, l, &w);
    if (!h)
        return nullptr;
    if (!l->fixedBlocks || h->index != 0) {
        errno = ENOTTY;
        return nullptr;
    }
    return h;
}

int SetLock(int fd, const KIVOMTD_REGION* pRegion, bool lock)
{
    Layout l;
    Window* w;
    Handle* h = Begin(fd, PLATFORM_FAULT_LOCK, &l, &w);
    if (!h)
        return -1;
    if (!ValidRegion(l, *w, pRegion))
        return FlashFail(EINVAL);
    // Locks are kept by block number in the whole flash, so they also hold for overlapping
    // windows. A window at 0x40000 with 0x10000-byte blocks, start 0x10000 and length 0x20000,
    // gives blocks 5 and 6.
    const uint64_t first = (w->offset + pRegion->start) / l.eraseSize;
    for (uint64_t b = first; b < first + pRegion->length / l.eraseSize; ++b) {
        if (lock)
            l.lockedBlocks.insert(b);
        else
            l.lockedBlocks.erase(b);
    }
    // The cache changes only after the file is saved; on failure the copy is dropped and the old
    // locks stay in force.
    if (int e = kivo::flashsim::SaveLayout(kRoot, l))
        return FlashFail(e);
    Cached() = l;
    return 0;
}

}  // namespace

extern "C" {

int PlatformFlashOpen(const char* szDevice, int oflags)
{
    const int index = kivo::flashsim::DeviceIndex(szDevice);
    if (index < 0)
        return FlashFail(ENOENT);
    Handle h;
    h.device = szDevice;
    h.index = index;
    h.accmode = oflags & O_ACCMODE;
    if (!Event(h, PLATFORM_FAULT_OPEN))
        return -1;
    if (int e = Reload())
        return FlashFail(e);
    Layout l;
    Window* w;
    if (!LoadWindow(h, &l, &w))
        return -1;
    if (int e = kivo::flashsim::TakeInOutsideWrites(kRoot, l))
        return FlashFail(e);
    // Opened for both directions whatever oflags asks, since a write first reads the old bytes;
    // Begin holds reads and writes to the access mode.
    h.fd = ::open(kivo::flashsim::WindowPath(kRoot, index).c_str(), O_RDWR | O_CLOEXEC);
    if (h.fd < 0)
        return -1;
    auto& hs = Handles();
    // The first free slot is reused, so if 1001 was closed while 1000 and 1002 are open, the next
    // open returns 1001.
    auto slot = std::find_if(hs.begin(), hs.end(), [](const auto& s) { return !s; });
    if (slot == hs.end())
        slot = hs.insert(hs.end(), std::nullopt);
    *slot = std::move(h);
    return kFirstFd + static_cast<int>(slot - hs.begin());
}

int PlatformFlashClose(int fd)
{
    Handle* h = Get(fd);
    if (!h)
        return -1;
    // Gives the files this handle wrote the clean stamp, without which the next open would take
    // its writes for ones from outside.
    kivo::flashsim::MarkClean(kRoot, h->touched);
    ::close(h->fd);
    Handles()[fd - kFirstFd].reset();
    return 0;
}

ssize_t PlatformFlashRead(int fd, void* pBuf, size_t cb)
{
    Layout l;
    Window* w;
    Handle* h = Begin(fd, PLATFORM_FAULT_READ, &l, &w, O_WRONLY);
    if (!h)
        return -1;
    if (h->pos >= w->size)
        return 0;
    // Reads stop at the window's end: with 16 bytes left, a request for 64 gets 16, and the next
    // one gets 0. pread uses the handle's own pos, which stays put when the read fails.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(cb, w->size - h->pos));
    const ssize_t got = ::pread(h->fd, pBuf, n, static_cast<off_t>(h->pos));
    if (got > 0)
        h->pos += static_cast<uint64_t>(got);
    return got;
}

ssize_t PlatformFlashWrite(int fd, const void* pBuf, size_t cb)
{
    Layout l;
    Window* w;
    Handle* h = Begin(fd, PLATFORM_FAULT_WRITE, &l, &w, O_RDONLY);
    if (!h)
        return -1;
    if (cb == 0)
        return 0;
    if (h->pos >= w->size)
        return FlashFail(ENOSPC);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(cb, w->size - h->pos));
    const uint64_t at = w->offset + h->pos;
    if (Locked(l, at, n))
        return FlashFail(EROFS);
    // The plan decides how many bytes reach the files; pos and the return value below still count
    // all n.
    const size_t allowed = PlatformFaultWriteAllowance(n);
    // NOR flash: a write only clears bits, so bytes that were not erased keep
    // the zeros they had.
    std::string bytes(allowed, '\0');
    if (::pread(h->fd, bytes.data(), allowed, static_cast<off_t>(h->pos)) != static_cast<ssize_t>(allowed))
        return FlashFail(EIO);
    const auto* pIn = static_cast<const char*>(pBuf);
    // An old byte 0xF0 written with 0x3C becomes 0x30; an erased 0xFF takes the new byte
    // unchanged.
    for (size_t i = 0; i < allowed; ++i)
        bytes[i] = static_cast<char>(bytes[i] & pIn[i]);
    if (int e = kivo::flashsim::WriteThrough(kRoot, l, at, bytes.data(), allowed, &h->touched, false, h->index, h->fd))
        return FlashFail(e);
    size_t flip = 0;
    // Only a write let through whole can get a bad byte. It is the complement of the input, 0xA5
    // giving 0x5A, and skips the AND above, so it may also set bits.
    if (allowed == n && PlatformFaultFlip(h->device.c_str(), n, &flip)) {
        const unsigned char bad = static_cast<unsigned char>(~static_cast<const unsigned char*>(pBuf)[flip]);
        if (int e = kivo::flashsim::WriteThrough(kRoot, l, at + flip, &bad, 1, &h->touched, false, h->index, h->fd))
            return FlashFail(e);
    }
    PlatformFaultAfterWrite(allowed);
    h->pos += n;
    return static_cast<ssize_t>(n);
}

int PlatformFlashGetInfo(int fd, KIVOMTD_INFO* pInfo)
{
    Layout l;
    Window* w;
    if (!Begin(fd, PLATFORM_FAULT_INFO, &l, &w))
        return -1;
    if (!pInfo)
        return FlashFail(EFAULT);
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->type = 3;       // NOR flash
    pInfo->flags = 0xC00;  // writeable, bit-writeable
    pInfo->size = w->size;
    pInfo->erasesize = l.eraseSize;
    pInfo->writesize = 1;
    return 0;
}

int PlatformFlashErase(int fd, const KIVOMTD_REGION* pRegion)
{
    Layout l;
    Window* w;
    Handle* h = Begin(fd, PLATFORM_FAULT_ERASE, &l, &w, O_RDONLY);
    if (!h)
        return -1;
    if (!ValidRegion(l, *w, pRegion))
        return FlashFail(EINVAL);
    const uint64_t at = w->offset + pRegion->start;
    if (Locked(l, at, pRegion->length))
        return FlashFail(EROFS);
    if (int e = FillErased(*h, l, at, pRegion->length))
        return FlashFail(e);
    return 0;
}

int PlatformFlashLock(int fd, const KIVOMTD_REGION* pRegion)
{
    return SetLock(fd, pRegion, true);
}

int PlatformFlashUnlock(int fd, const KIVOMTD_REGION* pRegion)
{
    return SetLock(fd, pRegion, false);
}

int PlatformFlashSetExtent(int fd, const KIVOMTD_EXTENT* pExtent)
{
    Layout l;
    Window* w;
    Handle* h = Begin(fd, PLATFORM_FAULT_DRIVER, &l, &w);
    if (!h)
        return -1;
    if (!pExtent)
        return FlashFail(EFAULT);
    // The request gives an address that includes the flash's base. Testing against base first
    // keeps the subtraction from wrapping: base 0x1000000 and start 0x1040000 give offset 0x40000.
    if (pExtent->start < l.base || pExtent->size == 0 || pExtent->start % l.eraseSize != 0 ||
        pExtent->size % l.eraseSize != 0)
        return FlashFail(EINVAL);
    const uint64_t offset = pExtent->start - l.base;
    if (offset + pExtent->size > l.flashSize)
        return FlashFail(EINVAL);
    if (offset == w->offset && pExtent->size == w->size)
        return 0;
    // This may change the copy l even when saving fails, so the cache takes it over only on
    // success. The handle's pos is kept; if it now lies past the window's end, reads return 0.
    if (int e = kivo::flashsim::MoveWindow(kRoot, l, h->index, offset, pExtent->size))
        return FlashFail(e);
    Cached() = l;
    return 0;
}

int PlatformFlashSetFISEntry(int fd, const KIVOMTD_FIS_ENTRY* pEntry)
{
    Layout l;
    Window* w;
    Handle* h = Begin(fd, PLATFORM_FAULT_DRIVER, &l, &w);
    if (!h)
        return -1;
    if (!pEntry)
        return FlashFail(EFAULT);
    if (::memchr(pEntry->name, '\0', sizeof pEntry->name) == nullptr)
        return FlashFail(EINVAL);
    unsigned char entry[256];
    for (uint64_t off = 0; off + sizeof entry <= w->size; off += sizeof entry) {
        if (::pread(h->fd, entry, sizeof entry, static_cast<off_t>(off)) != sizeof entry)
            return FlashFail(EIO);
        // A first byte of 0xFF means an erased slot, which ends the directory; later entries are
        // not looked at.
        if (entry[0] == 0xFF)
            break;
        if (std::strncmp(reinterpret_cast<const char*>(entry), pEntry->name, 16) != 0)
            continue;
        // Only these three big-endian words of the 256-byte entry change. It is written back
        // without the AND of PlatformFlashWrite, so a 0 bit can become 1 without an erase.
        PutBe32(entry + 16, pEntry->start);
        PutBe32(entry + 24, pEntry->size);
        PutBe32(entry + 32, pEntry->datalen);
        if (int e = kivo::flashsim::WriteThrough(kRoot, l, w->offset + off, entry, sizeof entry,
                                                 &h->touched, false, h->index, h->fd))
            return FlashFail(e);
        return 0;
    }
    return FlashFail(ENOENT);
}

int PlatformFlashGetFixedParts(int fd, KIVOMTD_FIXED_PART aParts[KIVOMTD_FIXED_PARTS])
{
    Layout l;
    if (!BeginFixed(fd, &l))
        return -1;
    if (!aParts)
        return FlashFail(EFAULT);
    const size_t cb = sizeof(KIVOMTD_FIXED_PART) * KIVOMTD_FIXED_PARTS;
    // A test's own answer, as a driver might give it.
    const int answer = ::open(PLATFORM_SIM_FLASH_ANSWER, O_RDONLY | O_CLOEXEC);
    // An answer file replaces the real layout as raw bytes. A shorter file still succeeds and
    // leaves the rest of aParts as the caller had it.
    if (answer >= 0) {
        const ssize_t n = ::read(answer, aParts, cb);
        ::close(answer);
        return n < 0 ? -1 : 0;
    }
    for (int i = 0; i < KIVOMTD_FIXED_PARTS; ++i) {
        const Window* w = kivo::flashsim::FindWindow(l, i);
        aParts[i].size = w ? w->size : 0;
        aParts[i].datalen = w ? w->dataLength : 0;
    }
    return 0;
}

int PlatformFlashSetUnitTotal(int fd, uint32_t units)
{
    Layout l;
    if (!BeginFixed(fd, &l))
        return -1;
    // Widened before multiplying: 0x10000 units of 0x10000 bytes would be 0 in 32 bits and pass.
    // The total caps later calls of PlatformFlashSetFixedParts; no window moves here.
    if (units == 0 || uint64_t{units} * l.eraseSize > l.flashSize)
        return FlashFail(EINVAL);
    l.unitTotal = units;
    if (int e = kivo::flashsim::SaveLayout(kRoot, l))
        return FlashFail(e);
    Cached() = l;
    return 0;
}

int PlatformFlashSetFixedParts(int fd, const uint32_t aUnits[KIVOMTD_FIXED_PARTS])
{
    Layout l;
    if (!BeginFixed(fd, &l))
        return -1;
    if (!aUnits)
        return FlashFail(EFAULT);
    if (l.windows.size() != KIVOMTD_FIXED_PARTS)
        return FlashFail(EINVAL);
    // Windows other handles hold were taken in at their open; dd may have
    // written some since.
    if (int e = kivo::flashsim::TakeInOutsideWrites(kRoot, l))
        return FlashFail(e);
    const std::vector<uint32_t> units(aUnits, aUnits + KIVOMTD_FIXED_PARTS);
    if (int e = kivo::flashsim::SetFixedExtents(kRoot, l, units))
        return FlashFail(e);
    Cached() = l;
    return 0;
}

}  // extern "C"

// The MTD requests of the board: plain descriptors and the kernel's numbers.
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform_flash.h"

// An ioctl number carries its argument's size, so a record of another size would no longer match
// the request the driver knows.
static_assert(sizeof(KIVOMTD_INFO) == 32, "MEMGETINFO's record is 32 bytes");
static_assert(sizeof(KIVOMTD_REGION) == 8 && sizeof(KIVOMTD_EXTENT) == 8, "regions are 8 bytes");
static_assert(sizeof(KIVOMTD_FIS_ENTRY) == 28, "the directory-entry argument is 28 bytes");
#if defined(__powerpc__) && !defined(__powerpc64__)
// On 32-bit PowerPC the size sits in the low bits of the upper half: 0x40204D01 holds 0x20, or 32
// bytes, and 0x801C4D17 holds 0x1C, or 28. Other targets may encode the direction bits
// differently, hence the guard.
static_assert(KIVOMTD_MEMGETINFO == 0x40204D01u && KIVOMTD_MEMERASE == 0x80084D02u &&
                  KIVOMTD_MEMLOCK == 0x80084D05u && KIVOMTD_MEMUNLOCK == 0x80084D06u &&
                  KIVOMTD_SET_EXTENT == 0x80084D16u && KIVOMTD_SET_FIS_ENTRY == 0x801C4D17u,
              "the board's request numbers");
static_assert(KIVOMTD_FIXED_GET_PARTS == 0x40044D1Au && KIVOMTD_FIXED_SET_UNITS == 0x80044D18u &&
                  KIVOMTD_FIXED_SET_PARTS == 0x80044D19u,
              "the fixed-block driver's request numbers");
#endif
static_assert(sizeof(KIVOMTD_FIXED_PART) * KIVOMTD_FIXED_PARTS == 64, "the partition list is 64 bytes");

namespace {
// Repeats the ioctl while a signal interrupts it, then folds the result to 0 or -1, so a positive
// driver answer is lost. T may be const for requests that only pass data in.
template <typename T>
int Request(int fd, unsigned long request, T* arg)
{
    int rc;
    do
        rc = ::ioctl(fd, request, arg);
    while (rc < 0 && errno == EINTR);
    return rc < 0 ? -1 : 0;
}
}  // namespace

extern "C" {

int PlatformFlashOpen(const char* szDevice, int oflags)
{
    return ::open(szDevice, oflags | O_CLOEXEC);
}

int PlatformFlashClose(int fd)
{
    // Not retried on EINTR, unlike the other calls: Linux has already released the descriptor by
    // then, and a second close could hit one reused by another thread.
    return ::close(fd);
}

// Only interruption is retried. A short count goes back as it is, so the caller has to loop for
// the rest.
ssize_t PlatformFlashRead(int fd, void* pBuf, size_t cb)
{
    ssize_t n;
    do
        n = ::read(fd, pBuf, cb);
    while (n < 0 && errno == EINTR);
    return n;
}

// May write fewer bytes than asked; the caller must compare the count with cb.
ssize_t PlatformFlashWrite(int fd, const void* pBuf, size_t cb)
{
    ssize_t n;
    do
        n = ::write(fd, pBuf, cb);
    while (n < 0 && errno == EINTR);
    return n;
}

int PlatformFlashGetInfo(int fd, KIVOMTD_INFO* pInfo)
{
    return Request(fd, KIVOMTD_MEMGETINFO, pInfo);
}

int PlatformFlashErase(int fd, const KIVOMTD_REGION* pRegion)
{
    return Request(fd, KIVOMTD_MEMERASE, pRegion);
}

int PlatformFlashLock(int fd, const KIVOMTD_REGION* pRegion)
{
    return Request(fd, KIVOMTD_MEMLOCK, pRegion);
}

int PlatformFlashUnlock(int fd, const KIVOMTD_REGION* pRegion)
{
    return Request(fd, KIVOMTD_MEMUNLOCK, pRegion);
}

int PlatformFlashSetExtent(int fd, const KIVOMTD_EXTENT* pExtent)
{
    return Request(fd, KIVOMTD_SET_EXTENT, pExtent);
}

int PlatformFlashSetFISEntry(int fd, const KIVOMTD_FIS_ENTRY* pEntry)
{
    return Request(fd, KIVOMTD_SET_FIS_ENTRY, pEntry);
}

// The request numbers say 4 bytes; the driver fills or reads the whole list.
int PlatformFlashGetFixedParts(int fd, KIVOMTD_FIXED_PART aParts[KIVOMTD_FIXED_PARTS])
{
    return Request(fd, KIVOMTD_FIXED_GET_PARTS, aParts);
}

// The driver takes the number itself as the ioctl argument, not a pointer to it, so the
// pointer-based Request helper cannot serve and its retry loop is repeated here.
int PlatformFlashSetUnitTotal(int fd, uint32_t units)
{
    int rc;
    do
        rc = ::ioctl(fd, KIVOMTD_FIXED_SET_UNITS, static_cast<unsigned long>(units));
    while (rc < 0 && errno == EINTR);
    return rc < 0 ? -1 : 0;
}

int PlatformFlashSetFixedParts(int fd, const uint32_t aUnits[KIVOMTD_FIXED_PARTS])
{
    return Request(fd, KIVOMTD_FIXED_SET_PARTS, aUnits);
}

}  // extern "C"

// The simulated attribute word: a user extended attribute of the file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/xattr.h>

#include "platform_dosattr.h"

namespace {

// Turns the result of an attribute read into a number. A missing attribute arrives as n = -1 and
// counts as 0; the callers' zeroed buffers, read one byte short, keep text terminated.
unsigned int Word(ssize_t n, const char *text)
{
    return n > 0 ? static_cast<unsigned int>(std::strtoul(text, nullptr, 10)) : 0;
}

}  // namespace

// Reads the whole word, changes one bit and writes it back, so the other attributes survive.
// Setting hidden on a file that holds "2" stores "6".
extern "C" int PlatformDosAttrFcntl(int fd, int cmd)
{
    char text[16] = {};
    const ssize_t n = fgetxattr(fd, PLATFORM_SIM_DOSATTR_XATTR, text, sizeof text - 1);
    // ENODATA only means that no attribute was set yet; other errors end the call before anything
    // is written.
    if (n < 0 && errno != ENODATA)
        return -1;
    unsigned int w = Word(n, text);
    switch (cmd) {
    case PLATFORM_F_CLRSMB_ARCHIVE: w &= ~PLATFORM_DOS_ARCHIVE; break;
    case PLATFORM_F_SETSMB_ARCHIVE: w |= PLATFORM_DOS_ARCHIVE; break;
    case PLATFORM_F_SETSMB_HIDDEN: w |= PLATFORM_DOS_HIDDEN; break;
    case PLATFORM_F_SETSMB_SYSTEM: w |= PLATFORM_DOS_SYSTEM; break;
    // Leaves before the write, so an unknown command does not alter the file.
    default: errno = EINVAL; return -1;
    }
    // A 32-bit value has at most ten digits, which fits the buffer.
    const int len = std::snprintf(text, sizeof text, "%u", w);
    return fsetxattr(fd, PLATFORM_SIM_DOSATTR_XATTR, text, static_cast<size_t>(len), 0);
}

extern "C" int PlatformDosAttrFlagCall(const char *szPath, int op)
{
    if (op != PLATFORM_FLAG_HIDDEN && op != PLATFORM_FLAG_NOT_HIDDEN) {
        errno = EINVAL;
        return -1;
    }
    char text[16] = {};
    const ssize_t n = lgetxattr(szPath, PLATFORM_SIM_DOSATTR_XATTR, text, sizeof text - 1);
    if (n < 0 && errno != ENODATA)
        return -1;
    unsigned int w = Word(n, text);
    // Only bit 0x4 changes: 2 becomes 6 when hidden is set, and 6 becomes 2 when it is cleared.
    w = op == PLATFORM_FLAG_HIDDEN ? w | PLATFORM_DOS_HIDDEN : w & ~PLATFORM_DOS_HIDDEN;
    const int len = std::snprintf(text, sizeof text, "%u", w);
    return lsetxattr(szPath, PLATFORM_SIM_DOSATTR_XATTR, text, static_cast<size_t>(len), 0);
}

// A file without the attribute succeeds with 0; on other errors *pAttrs is not written.
extern "C" int PlatformDosAttrGet(const char *szPath, unsigned int *pAttrs)
{
    char text[16] = {};
    const ssize_t n = lgetxattr(szPath, PLATFORM_SIM_DOSATTR_XATTR, text, sizeof text - 1);
    if (n < 0 && errno != ENODATA)
        return -1;
    *pAttrs = Word(n, text);
    return 0;
}

extern "C" int PlatformCreateTimeGet(int fd, unsigned int *pTime)
{
    char text[16] = {};
    const ssize_t n = fgetxattr(fd, PLATFORM_SIM_CRTIME_XATTR, text, sizeof text - 1);
    if (n < 0 && errno != ENODATA)
        return -1;
    *pTime = Word(n, text);
    return 0;
}

// Replaces the whole value, so no read is needed first; flag 0 creates the attribute or overwrites
// it.
extern "C" int PlatformCreateTimeSet(int fd, unsigned int time)
{
    char text[16];
    const int len = std::snprintf(text, sizeof text, "%u", time);
    return fsetxattr(fd, PLATFORM_SIM_CRTIME_XATTR, text, static_cast<size_t>(len), 0);
}

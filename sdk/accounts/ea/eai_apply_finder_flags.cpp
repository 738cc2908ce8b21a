/*
 * Carries the hidden and read-only state stored in an AppleDouble resource file over to the file
 * it belongs to. The descriptor table is scanned for two entries, their flag words are read, and
 * the result is merged with what the target already has. Only then is the target changed, so a
 * malformed resource file leaves it untouched.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "platform_dosattr.h"

using namespace kivo::ea;

extern "C" int EAIApplyFinderFlags(const char *szPath, const char *szResourceFile)
{
    if (!szPath || !szResourceFile) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFd res(open(szResourceFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!res) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // The fixed part is 26 bytes: magic, version, 16 filler bytes and the 16-bit entry count at
    // 24. Descriptors of 12 bytes follow, so number 1 starts at 26 + 12 = 38.
    unsigned char h[26];
    if (!PreadAll(res.get(), h, sizeof h, 0)) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    if (Get32(h) != kAppleDoubleMagic || Get32(h + 4) != kVersion2) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    int64_t finderAt = -1, afpAt = -1;
    for (uint32_t i = 0, n = Get16(h + 24); i < n; ++i) {
        unsigned char d[12];
        if (!PreadAll(res.get(), d, sizeof d, 26 + 12ull * i)) {
            KVLIBC_ERR_SET(ERR_READ_FAILED);
            return -1;
        }
        // A descriptor holds id, offset and length. Both positions point at the flag word inside
        // the entry, and a repeated id makes the last one win.
        if (Get32(d) == 9)
            finderAt = int64_t(Get32(d + 4)) + 8;
        else if (Get32(d) == 14)
            afpAt = int64_t(Get32(d + 4)) + 2;
    }
    if (finderAt < 0 && afpAt < 0) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    bool hidden = false, readOnly = false;
    unsigned char w[2];
    if (afpAt >= 0) {
        if (!PreadAll(res.get(), w, 2, static_cast<uint64_t>(afpAt))) {
            KVLIBC_ERR_SET(ERR_READ_FAILED);
            return -1;
        }
        hidden = Get16(w) & 0x0001;
        readOnly = Get16(w) & 0x0020;
    }
    // A Finder word that cannot be read is ignored, whereas a failed AFP read above ends the call.
    if (finderAt >= 0 && PreadAll(res.get(), w, 2, static_cast<uint64_t>(finderAt)))
        hidden = hidden || (Get16(w) & 0x4000);
    // Never through a link, and never more rights than the file had: only a
    // read-only file loses its write bits.
    kivo::UniqueFd file(open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!file || fstat(file.get(), &st) != 0) {
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
        return -1;
    }
    readOnly = readOnly || (st.st_mode & 0222) == 0;
    unsigned int dos = 0;
    if (PlatformDosAttrGet(szPath, &dos) == 0 && (dos & PLATFORM_DOS_HIDDEN))
        hidden = true;
    int r = 0;
    // Clearing the write bits turns 0644 into 0444. A file without write bits skips the call.
    if (readOnly && (st.st_mode & 0222) && fchmod(file.get(), st.st_mode & 07555) != 0)
        r -= 1;
    if (PlatformDosAttrFlagCall(szPath, hidden ? PLATFORM_FLAG_HIDDEN : PLATFORM_FLAG_NOT_HIDDEN) != 0)
        r -= 1;
    // Both changes are tried whatever the first gives, so the result is 0, -1 or -2.
    return r;
}

/*
 * Converts version-2 AppleDouble files into companions with two entries, Finder Info and resource
 * fork, and holds WriteTwoEntry, the writer that the version-1 code uses as well. A source that
 * already has two entries is copied unchanged, as it is in modes other than
 * KIVO_EA_AD_TO_COMPANION. The rest goes through WriteThroughTemp, with a TwoEntry telling the
 * writer where the data lies.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"

using namespace kivo::ea;

namespace kivo::ea {


int WriteTwoEntry(int out, void *ctx)
{
    const auto *t = static_cast<const TwoEntry *>(ctx);
    uint32_t fork = 0;
    // Only the fork's length is taken from the descriptors; its position comes from the caller.
    // Without an entry of id 2 the length stays 0 and no fork is written.
    for (uint32_t i = 0; i < t->nDesc; ++i) {
        unsigned char d[12];
        if (!PreadAll(t->in, d, sizeof d, 26 + 12ull * i))
            return IoCode(false);
        if (Get32(d) == 2)
            fork = Get32(d + 8);
    }
    unsigned char h[50];
    // The source's 26 header bytes are kept except for the version at 4 and the entry count at 24,
    // which are overwritten next.
    std::memcpy(h, t->header, 26);
    Put32(h + 4, kVersion2);
    Put16(h + 24, 2);
    // Two descriptors follow the header, so the data starts at 26 + 2 * 12 = 50. The Finder Info
    // (id 9) fills 50 to 81 and the fork (id 2) begins at 82.
    Put32(h + 26, 9);
    Put32(h + 30, 50);
    Put32(h + 34, 32);
    Put32(h + 38, 2);
    Put32(h + 42, 82);
    Put32(h + 46, fork);
    if (!WriteAll(out, h, sizeof h))
        return IoCode(true);
    // Finder Info, then the fork; the source may end early.
    const struct {
        uint32_t at, len;
    } pieces[] = {{t->finderAt, 32}, {t->forkAt, fork}};
    char buf[16384];
    for (const auto &p : pieces) {
        uint64_t done = 0;
        while (done < p.len) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, p.len - done));
            // pread leaves the file position alone, so the offset is worked out from done, which
            // grows by the bytes really read.
            const ssize_t n = pread(t->in, buf, want, static_cast<off_t>(p.at + done));
            if (n < 0) {
                KIVO_LOG(LOG_ERR, "(%s) failed to read, cRead=%d, cToRead=%d, reason=%s.\n", "EACopyAdoubleV2",
                         static_cast<int>(n), static_cast<int>(want), std::strerror(errno));
                return IoCode(false);
            }
            // The end of the source ends this piece without an error, and the bytes already copied
            // are kept.
            if (n == 0)
                break;
            if (!WriteAll(out, buf, static_cast<size_t>(n))) {
                KIVO_LOG(LOG_ERR, "(%s) failed to write, reason=%s.\n", "EACopyAdoubleV2", std::strerror(errno));
                return IoCode(true);
            }
            done += static_cast<uint64_t>(n);
        }
    }
    return 0;
}

}  // namespace kivo::ea

extern "C" int EACopyAdoubleV2(const char *szSrc, const char *szDst, int mode)
{
    if (!szSrc || !szDst)
        return -1;
    if (mode != KIVO_EA_AD_TO_COMPANION)
        return CopyFile(szSrc, szDst) == 0 ? 0 : -1;
    kivo::UniqueFd in(open(szSrc, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) {
        if (errno == ENOENT)
            return 0;
        KIVO_LOG(LOG_ERR, "(%s) failed to open %s, reason=%s.\n", "EACopyAdoubleV2", szSrc, std::strerror(errno));
        return -2;
    }
    unsigned char h[26];
    if (!PreadAll(in.get(), h, sizeof h, 0))
        return IoCode(false);
    // The entry count is the 16-bit value at offset 24; it decides between a plain copy and a new
    // layout.
    uint32_t n = Get16(h + 24);
    if (n == 2)
        return CopyFile(szSrc, szDst) == 0 ? 0 : -1;
    // Puts a limit on the descriptors read: a count of 13 or more is treated as 13, so at most 26
    // + 13 * 12 = 182 bytes of header are looked at.
    if (n > 12)
        n = 13;
    // The source positions are fixed for this layout. The Finder Info ends at 653 + 32 = 685, so
    // unlike in version 1 the fork at 741 does not follow it directly.
    TwoEntry t{in.get(), h, n, 653, 741};
    return WriteThroughTemp(szDst, WriteTwoEntry, &t);
}

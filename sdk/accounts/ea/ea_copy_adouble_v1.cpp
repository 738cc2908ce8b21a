/*
 * Converts version-1 AppleDouble files. For KIVO_EA_AD_TO_RESOURCE, WriteV1 lays the file out anew
 * as version 1; for a companion, WriteTwoEntry turns it into the two-entry version-2 form. Both
 * writers are run by WriteThroughTemp, so the target is replaced only by a complete file.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"

using namespace kivo::ea;


namespace {

// A version-1 resource side file laid out as its own descriptors say: the
// Finder Info at 557, the fork at 589, each taken from where the source's
// descriptors put them.
struct V1 {
    int in;
    const unsigned char *header;
};

int WriteV1(int out, void *ctx)
{
    const auto *v = static_cast<const V1 *>(ctx);
    uint32_t finderAt = 557, fork = 0, forkAt = 589;
    // Five descriptors of 12 bytes (id, offset, length) follow the 26-byte header, so the third is
    // at 26 + 24 = 50. Id 9 is the Finder Info and id 2 the resource fork; without one, the
    // defaults above stand.
    for (uint32_t i = 0; i < 5; ++i) {
        unsigned char d[12];
        if (!PreadAll(v->in, d, sizeof d, 26 + 12ull * i))
            return IoCode(false);
        if (Get32(d) == 9)
            finderAt = Get32(d + 4);
        if (Get32(d) == 2) {
            forkAt = Get32(d + 4);
            fork = Get32(d + 8);
        }
    }
    // Zero-filled, so the bytes between the descriptors and the Finder Info, 86 to 556, are
    // written as zeros.
    unsigned char h[557] = {};
    std::memcpy(h, v->header, 26);
    Put32(h + 4, 0x00010000);
    Put16(h + 24, 5);
    // The descriptors end at 26 + 5 * 12 = 86, the first offset here. The Finder Info at 557 takes
    // 32 bytes, which puts the fork at 589.
    const uint32_t desc[5][3] = {{3, 86, 0}, {4, 341, 0}, {7, 541, 0}, {9, 557, 32}, {2, 589, fork}};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
            Put32(h + 26 + 12 * i + 4 * k, desc[i][k]);
    if (!WriteAll(out, h, sizeof h))
        return IoCode(true);
    const struct {
        uint32_t at, len;
    } pieces[] = {{finderAt, 32}, {forkAt, fork}};
    char buf[16384];
    // The pieces are written one after the other behind the 557 bytes, so their order here is what
    // makes the offsets in desc true.
    for (const auto &p : pieces)
        for (uint64_t done = 0; done < p.len;) {
            // A fork of 40000 bytes goes in blocks of 16384, 16384 and 7232.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, p.len - done));
            // A source that ends before the stated length is an error here, whereas WriteTwoEntry
            // accepts it.
            if (!PreadAll(v->in, buf, want, p.at + done))
                return IoCode(false);
            if (!WriteAll(out, buf, want))
                return IoCode(true);
            done += want;
        }
    return 0;
}

}  // namespace

extern "C" int EACopyAdoubleV1(const char *szSrc, const char *szDst, int mode)
{
    if (!szSrc || !szDst)
        return -1;
    if (mode == KIVO_EA_AD_COPY || mode == KIVO_EA_AD_COPY_CHECKED)
        return CopyFile(szSrc, szDst) == 0 ? 0 : -1;
    kivo::UniqueFd in(open(szSrc, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in)
        return errno == ENOENT ? 0 : -2;
    unsigned char h[26];
    if (!PreadAll(in.get(), h, sizeof h, 0))
        return IoCode(false);
    if (mode == KIVO_EA_AD_TO_RESOURCE) {
        // v only borrows the descriptor and the header; both outlive the call, which runs WriteV1
        // before it returns.
        V1 v{in.get(), h};
        return WriteThroughTemp(szDst, WriteV1, &v);
    }
    // The Finder Info is directly followed by the fork in this layout.
    TwoEntry t{in.get(), h, 5, 557, 589};
    // Here 557 and 589 are taken as fixed positions, and the source's descriptors supply just the
    // fork length.
    return WriteThroughTemp(szDst, WriteTwoEntry, &t);
}

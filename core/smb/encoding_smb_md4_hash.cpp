#include <cstdint>
#include <cstring>
#include <nettle/md4.h>

#include "kivo_cxx/nettle.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {
// The password in UTF-16 takes at most this many units; the last stays 0.
constexpr int kUnits = 128;
}

extern "C" int KIVOEncodingSmbMD4Hash(const char *szPassword, unsigned char *pOut, int cbOut)
{
    if (!kivo::core::smb::ArgsOk(szPassword, pOut, cbOut))
        return -1;
    // Characters of the Basic Multilingual Plane only, as one to three bytes;
    // their bits are taken as they stand.
    uint8_t le[2 * kUnits] = {};
    const auto *p = reinterpret_cast<const unsigned char *>(szPassword);
    int n = 0;
    while (n < kUnits - 1 && *p) {
        unsigned unit;
        if (p[0] < 0x80) {
            unit = p[0];
            p += 1;
        } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            unit = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
            p += 2;
        } else if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            unit = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            p += 3;
        } else {
            KIVO_LOG(LOG_ERR, "bad UTF-8 in password after character %d", n);
            explicit_bzero(le, sizeof le);
            KVLIBC_ERR_SET(ERR_CONVERSION);
            return -1;
        }
        if (unit == 0)
            break;  // what is hashed ends at the first zero unit
        le[2 * n] = static_cast<uint8_t>(unit);
        le[2 * n + 1] = static_cast<uint8_t>(unit >> 8);
        ++n;
    }
    static const auto init = KIVO_NETTLE(md4_init);
    static const auto update = KIVO_NETTLE(md4_update);
    static const auto digest = KIVO_NETTLE(md4_digest);
    if (!init || !update || !digest) {
        explicit_bzero(le, sizeof le);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    md4_ctx ctx;
    init(&ctx);
    update(&ctx, static_cast<size_t>(2 * n), le);
    digest(&ctx, MD4_DIGEST_SIZE, pOut);
    explicit_bzero(&ctx, sizeof ctx);
    explicit_bzero(le, sizeof le);
    return 0;
}

#include <cstdint>
#include <cstring>
#include <nettle/des.h>

#include "kivo_cxx/nettle.h"
#include "kvlib_error.h"
#include "kvlib_settings.h"
#include "internal.h"
#include "kvlib_unicode.h"

namespace {

constexpr int kTextSize = 128;
constexpr uint8_t kMagic[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};

// Spreads 56 key bits over 8 DES key bytes, 7 bits each (parity bit 0).
void KeyFromHalf(const uint8_t *h, uint8_t *key)
{
    key[0] = h[0] >> 1;
    key[1] = static_cast<uint8_t>((h[0] & 0x01) << 6 | h[1] >> 2);
    key[2] = static_cast<uint8_t>((h[1] & 0x03) << 5 | h[2] >> 3);
    key[3] = static_cast<uint8_t>((h[2] & 0x07) << 4 | h[3] >> 4);
    key[4] = static_cast<uint8_t>((h[3] & 0x0F) << 3 | h[4] >> 5);
    key[5] = static_cast<uint8_t>((h[4] & 0x1F) << 2 | h[5] >> 6);
    key[6] = static_cast<uint8_t>((h[5] & 0x3F) << 1 | h[6] >> 7);
    key[7] = h[6] & 0x7F;
    for (int i = 0; i < 8; ++i)
        key[i] = static_cast<uint8_t>(key[i] << 1);
}

struct Wiped {
    char upper[kTextSize] = {};
    char cp[kTextSize] = {};
    uint8_t key[8] = {};
    des_ctx ctx{};
    ~Wiped() { explicit_bzero(this, sizeof *this); }
};

}  // namespace

extern "C" int KIVOEncodingSmbLMHash(const char *szPassword, unsigned char *pOut, int cbOut)
{
    if (!kivo::core::smb::ArgsOk(szPassword, pOut, cbOut))
        return -1;
    // Failures below leave the code of the Unicode or settings operation.
    Wiped w;
    const int cbUpper = KVLIBCUnicodeUTF8StrUpper(szPassword, w.upper, sizeof w.upper);
    if (cbUpper < 0 || (*szPassword && !w.upper[0]))
        return -1;
    int cpIndex = 0;
    if (KVLIBCConfCodePageGet(KVLIBUNICODE_KIND_WINDOWS, &cpIndex) != 0)
        return -1;
    const int cbCp = KVLIBCUnicodeStrUTF8ToCP(cpIndex, w.upper, w.cp, sizeof w.cp);
    if (cbCp < 0 || (w.upper[0] && !w.cp[0]))
        return -1;

    static const auto setKey = KIVO_NETTLE(des_set_key);
    static const auto encrypt = KIVO_NETTLE(des_encrypt);
    if (!setKey || !encrypt) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    // The first 14 bytes, zero-padded (the buffer is zero after the text).
    const auto *text = reinterpret_cast<const uint8_t *>(w.cp);
    for (int half = 0; half < 2; ++half) {
        KeyFromHalf(text + 7 * half, w.key);
        setKey(&w.ctx, w.key);  // weak keys (an empty half) are still the standard result
        encrypt(&w.ctx, sizeof kMagic, pOut + 8 * half, kMagic);
    }
    return 0;
}

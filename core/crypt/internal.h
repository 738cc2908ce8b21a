#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "kvlib_crypt.h"
#include "kvlib_error.h"

namespace kivo::core::crypt {

// The scrambler's bytes [from, to) of a value: s1 counts bytes within a run
// of 256, s2 the runs (wrapping after 256).
inline void ScrambleRange(const KVLIBSCRAMBLER *t, const unsigned char *in, unsigned char *out, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        const unsigned s1 = i & 0xff, s2 = (i >> 8) & 0xff;
        const unsigned x = t->P[(in[i] + s1) & 0xff];
        const unsigned y = t->R[(x + s2) & 0xff];
        out[i] = static_cast<unsigned char>(t->Q[(y - s2) & 0xff] - s1);
    }
}

// The values one table set is built from.
struct ScramblerInputs {
    std::string keyText;
    std::string salt;
    uint32_t start;
};

// The setting file is taken only when it is a root-owned regular file with
// no permission for group or others (else logged).
bool SettingFileTrusted();
// A key of the setting file (trusted or not: the caller checks); true when
// it has a value.
bool SettingRead(const char *szKey, char *szOut, int cbOut);

// The built-in values of a set, overridden key by key from the root-only
// setting file when that file is safe to trust.
ScramblerInputs LoadInputs(int kind);

// Fixed parts of the generator: changing them changes every stored value.
inline constexpr uint32_t kMultiplier = 1103515245u;
inline constexpr uint32_t kModulus = 65521u;  // largest prime below 2^16
inline constexpr size_t kSeedSize = 13;       // 12 characters of crypt() and a NUL

// Shared checks of the buffer scramblers; logs in their own words.
int BufCrypt(const void *pIn, int cbIn, void *pOut, int *pcbOut, const char *szFunc);

// The stored-password cipher, both ways with one body: scramble then
// Base64 (Encrypt), or Base64 back then unscramble (Decrypt). szOut gets the
// result, terminated; NULL with the code recorded (0x0100 szOut too small,
// 0x4000 no Base64 text, 0x0200 no memory). Arguments are checked by the caller.
enum class Way { Encrypt, Decrypt };
char *SzCipher(Way way, const char *szIn, char *szOut, int cbOut);

// The cipher's working buffer: plain or scrambled password bytes, wiped
// before it is freed.
class WipedBuffer {
public:
    explicit WipedBuffer(size_t cb);
    ~WipedBuffer();
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    char *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    char *p_;
    size_t cb_;
};

}  // namespace kivo::core::crypt

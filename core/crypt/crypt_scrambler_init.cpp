#include <crypt.h>
#include <cstring>
#include <memory>

#include "internal.h"
#include "kivo_cxx/crypt_hash.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::core::crypt;

extern "C" int KVLIBCryptScramblerInit(int kind, PKVLIBSCRAMBLER pTables)
{
    if (!pTables || (kind != KVLIB_SCRAMBLER_DB && kind != KVLIB_SCRAMBLER_PASSWORD)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::memset(pTables, 0, sizeof *pTables);
    const ScramblerInputs in = LoadInputs(kind);

    // crypt() may refuse a salt (NULL, or a result beginning with "*"): its
    // failure token must never become a seed that every set would share.
    unsigned char seed[kSeedSize] = {};
    {
        auto data = std::make_unique<crypt_data>();
        const char *hash = kivo::CryptR(in.keyText.c_str(), in.salt.c_str(), data.get());
        if (!hash || hash[0] == '*' || std::strlen(hash) < kSeedSize - 1) {
            KIVO_LOG(LOG_ERR, "crypt() refused the scrambler salt");
            explicit_bzero(data.get(), sizeof *data);
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return -1;
        }
        std::memcpy(seed, hash, kSeedSize - 1);
        explicit_bzero(data.get(), sizeof *data);
    }

    uint32_t state = in.start;
    for (size_t i = 0; i < kSeedSize - 1; ++i)
        state = state * 31u + seed[i];

    unsigned char *P = pTables->P, *Q = pTables->Q, *R = pTables->R;
    bool paired[256] = {};
    for (int x = 0; x < 256; ++x)
        P[x] = R[x] = static_cast<unsigned char>(x);
    size_t next = 0;
    for (int b = 255; b >= 0; --b) {
        state = state * kMultiplier + seed[next];
        next = (next + 1) % kSeedSize;
        const uint32_t d = state % kModulus;
        std::swap(P[b], P[(d % 256) % static_cast<uint32_t>(b + 1)]);
        if (!paired[b] && b > 0) {
            // An unpaired partner below b always exists: the values above b
            // are all paired, so an odd count of paired values is impossible.
            uint32_t e = (d / 256) % static_cast<uint32_t>(b);
            while (paired[e])
                e = (e + 1) % static_cast<uint32_t>(b);
            R[b] = static_cast<unsigned char>(e);
            R[e] = static_cast<unsigned char>(b);
            paired[b] = paired[e] = true;
        }
    }
    for (int x = 0; x < 256; ++x)
        Q[P[x]] = static_cast<unsigned char>(x);
    explicit_bzero(seed, sizeof seed);
    return 0;
}

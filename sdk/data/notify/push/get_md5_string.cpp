/*
 * Computes the MD5 of a C string with nettle and writes it as lower-case hexadecimal. The full
 * result needs 33 bytes, 32 digits and the terminator; a smaller buffer gets a cut digest and
 * still 0.
 */
#include <cstring>
#include <nettle/md5.h>

#include "../internal.h"
#include "kivo_cxx/nettle.h"
#include "kivo_notify.h"

extern "C" int GetMd5String(const char *szText, char *szOut, int cbOut)
{
    if (!szText) {
        NOTIFY_LOG_P(LOG_ERR, "Invalid input.");
        return -1;
    }
    if (!szOut || cbOut <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Static, so the functions are resolved on the first call only; a null result also stays for
    // the life of the process.
    static const auto init = KIVO_NETTLE(md5_init);
    static const auto update = KIVO_NETTLE(md5_update);
    static const auto finish = KIVO_NETTLE(md5_digest);
    if (!init || !update || !finish) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    struct md5_ctx ctx;
    uint8_t digest[MD5_DIGEST_SIZE];
    init(&ctx);
    update(&ctx, std::strlen(szText), reinterpret_cast<const uint8_t*>(szText));
    finish(&ctx, sizeof digest, digest);
    static const char kHex[] = "0123456789abcdef";
    char hex[2 * MD5_DIGEST_SIZE + 1];
    for (size_t i = 0; i < MD5_DIGEST_SIZE; ++i) {
        // The high half of the byte comes first: 0x3F becomes "3f".
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    hex[sizeof hex - 1] = '\0';
    kivo::notify::CopyOut(hex, szOut, cbOut);
    return 0;
}

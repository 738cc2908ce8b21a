/*
 * Rejects null arguments, then lets SzCipher decode the Base64 text and unscramble it; returns
 * szPlain, or null on failure.
 */
#include "internal.h"

extern "C" char *KVLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int cbPlain)
{
    if (!KVLIBC_CHECK_ARG(szEncrypted, "((void *)0) != szEncrypted") ||
        !KVLIBC_CHECK_ARG(szPlain, "NULL != szPlain"))
        return nullptr;
    return kivo::core::crypt::SzCipher(kivo::core::crypt::Way::Decrypt, szEncrypted, szPlain,
                                       cbPlain);
}

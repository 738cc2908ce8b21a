/*
 * Rejects null arguments, then lets SzCipher scramble the text and encode it as Base64; returns
 * szEncrypted, or null on failure.
 */
#include "internal.h"

extern "C" char *KVLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int cbEncrypted)
{
    if (!KVLIBC_CHECK_ARG(szPlain, "((void *)0) != szPlain") ||
        !KVLIBC_CHECK_ARG(szEncrypted, "NULL != szEncrypted"))
        return nullptr;
    return kivo::core::crypt::SzCipher(kivo::core::crypt::Way::Encrypt, szPlain, szEncrypted,
                                       cbEncrypted);
}

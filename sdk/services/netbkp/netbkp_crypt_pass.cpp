/*
 * Hashes a plain password with KIVO_NETBKP_SALT into the caller's buffer, and returns -1 when
 * crypt fails.
 */
#include <crypt.h>
#include <cstring>

#include "kivo_cxx/crypt_hash.h"
#include "kivo_cxx/log.h"
#include "kivo_netbkp.h"

extern "C" int KIVONetBkpCryptPass(const char *szPlain, char *szOut, int cb)
{
    // cb 0 leaves no room for the terminator.
    if (!szPlain || !szOut || cb <= 0)
        return -1;
    std::memset(szOut, 0, cb);
    struct crypt_data data;
    std::memset(&data, 0, sizeof data);
    const char *hash = kivo::CryptR(szPlain, KIVO_NETBKP_SALT, &data);
    if (!hash || hash[0] == '*') {
        KIVO_LOG_FN(LOG_ERR, "crypt() failed!!");
        return -1;
    }
    // The buffer was zeroed above, so copying at most cb - 1 bytes keeps it terminated; a longer
    // hash is cut.
    std::strncpy(szOut, hash, cb - 1);
    return 0;
}

/*
 * Turns a password into upper-case hex, two digits per hash byte; both entry points go through
 * HashHex and differ in the hash function they pass.
 */
#include <cstdio>

#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_smb.h"

namespace {

int HashHex(int (*hash)(const char *, unsigned char *, int), const char *szPassword, char *szOut)
{
    if (!szPassword || !szOut) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    unsigned char raw[KVLIB_SMB_HASH_SIZE];
    if (hash(szPassword, raw, sizeof raw) != 0)
        return -1;
    // The terminator each call writes is overwritten by the next byte's digits, and the last one
    // ends the string.
    for (int i = 0; i < KVLIB_SMB_HASH_SIZE; ++i)
        std::snprintf(szOut + 2 * i, 3, "%02X", raw[i]);
    return 0;
}

}  // namespace

extern "C" int USERILMHashHex(const char *szPassword, char szOut[33])
{
    return HashHex(KIVOEncodingSmbLMHash, szPassword, szOut);
}

extern "C" int USERINTHashHex(const char *szPassword, char szOut[33])
{
    return HashHex(KIVOEncodingSmbMD4Hash, szPassword, szOut);
}

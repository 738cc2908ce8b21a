/*
 * Copies the LM and NT hash fields of a user's SMB record into two caller buffers. The record is
 * fetched through the locked cache under the upper-cased name and split into seven fields, of
 * which 2 and 3 are the hashes.
 */
#include <cstring>
#include <string>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KIVOUserGetSmbHash(const char *szName, char *szLM, int cbLM, char *szNT, int cbNT)
{
    using namespace kivo::user;
    // The sizes must be exactly 33: 32 characters and a terminator.
    if (!szName || !szLM || !szNT || cbLM != 33 || cbNT != 33) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char szKey[KIVO_USER_KEY_MAX];
    const size_t cbKey = UpperKey(szName, szKey, sizeof szKey);
    if (cbKey == 0)
        return -1;
    LockedCache cache;
    if (!cache)
        return -1;
    std::string line;
    const bool found = GetText(cache.get()->pPWDSMB, szKey, cbKey, line);
    int ret = -1;
    // If this allocation fails, none of the branches below is taken and ret stays -1.
    PKVLIBSZLIST pList = found ? KVLIBCSzListAlloc(512) : nullptr;
    if (!found) {
        KVLIBC_ERR_SET(ERR_USER_NOT_FOUND);
    } else if (pList && (KVLIBCStrSep(line.c_str(), ":", &pList) != 7 || pList->nItem != 7)) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
    } else if (pList) {
        std::memset(szLM, 0, cbLM);
        std::memset(szNT, 0, cbNT);
        std::strncpy(szLM, KVLIBCSzListGet(pList, 2), cbLM - 1);
        std::strncpy(szNT, KVLIBCSzListGet(pList, 3), cbNT - 1);
        ret = 0;
    }
    KVLIBCSzListFree(pList);
    // A plain memset on a string about to be destroyed could be optimised away.
    explicit_bzero(line.data(), line.size());
    return cache.Finish(ret);
}

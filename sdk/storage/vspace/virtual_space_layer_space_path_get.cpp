/*
 * Leads from a device path to the SPACE device of the space that uses it. Each table line is
 * searched for a value equal to szPath: with "SPACE:/d1,HA:/d2" both /d2 and /d1 give /d1. The
 * first line that matches ends the walk.
 */
#include <cstring>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceLayerSpacePathGet(const char *szPath, char *szBuf, int cbBuf)
{
    if (!szPath || !szBuf || cbBuf <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKVLIBSZLIST keys = KVLIBCSzListAlloc(1024);
    // Captured by reference, since KVLIBCSzHashEnumKey gets the address of keys and can change it.
    kivo::ScopeExit release([&] { KVLIBCSzListFree(keys); });
    if (!keys) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    bool found = false;
    const int walked = kivo::storage::vspace::WalkTable([&](int parsed, const std::string &value, PKVLIBSZHASH &hash) {
        if (parsed != 0) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "failed to parse config entry: [%s]", value.c_str());
            return false;
        }
        // One list serves the whole walk, so the keys of the line before must go first.
        KVLIBCSzListRemoveAll(keys);
        const char *space = KVLIBCSzHashGetValue(hash, SZK_VSPACE_SPACE);
        if (!space || KVLIBCSzHashEnumKey(hash, &keys) < 0)
            return false;
        for (int i = 0; i < keys->nItem; ++i) {
            const char *v = KVLIBCSzHashGetValue(hash, KVLIBCSzListGet(keys, i));
            if (v && std::strcmp(v, szPath) == 0) {
                kivo::storage::CopyCut(szBuf, static_cast<size_t>(cbBuf), space);
                found = true;
                return true;
            }
        }
        return false;
    });
    // Keeps the error that WalkTable set; ERR_NO_RECORD is for a full walk without a match.
    if (walked != 0)
        return -1;
    if (!found) {
        KVLIBC_ERR_SET(ERR_NO_RECORD);
        return -1;
    }
    return 0;
}

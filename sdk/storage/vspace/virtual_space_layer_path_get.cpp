/*
 * Finds the device of one layer type for a space. WalkTable passes in the parsed lines until one
 * has the wanted REFERENCE or SPACE, and that line's value for the layer goes to the caller's
 * buffer. The reference decides when the query has both.
 */
#include <cstring>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceLayerPathGet(int type, const VSPACE_PATH_QUERY *pQuery, char *szBuf, int cbBuf)
{
    if (!pQuery || !szBuf || cbBuf <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *layer = KIVOVirtualSpaceImplementNameGet(type);
    if (!layer) {
        KIVO_LOG(LOG_ERR, "Unknown vspace type: %d ", type);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!pQuery->szReference && !pQuery->szSpace) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *key = pQuery->szReference ? SZK_VSPACE_REFERENCE : SZK_VSPACE_SPACE;
    const char *want = pQuery->szReference ? pQuery->szReference : pQuery->szSpace;
    // Stands when no line matches; the callback changes it on a match.
    int ret = -1, err = ERR_NO_RECORD;
    const int walked = kivo::storage::vspace::WalkTable([&](int parsed, const std::string &value, PKVLIBSZHASH &hash) {
        if (parsed != 0) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "failed to parse config entry: [%s]", value.c_str());
            err = ERR_SYSTEM_CALL;
            return true;
        }
        const char *v = KVLIBCSzHashGetValue(hash, key);
        if (!v || std::strcmp(v, want) != 0)
            return false;
        if (const char *dev = KVLIBCSzHashGetValue(hash, layer)) {
            kivo::storage::CopyCut(szBuf, static_cast<size_t>(cbBuf), dev);
            ret = 0;
        } else {
            // The space is known but lacks this layer, which callers can tell from ERR_NO_RECORD.
            // The walk stops here as well.
            err = ERR_NOT_FOUND;
        }
        return true;
    });
    // WalkTable has set its own error, which must not be overwritten.
    if (walked != 0)
        return -1;
    if (ret != 0)
        KVLIBC_ERR_SET(err);
    return ret;
}

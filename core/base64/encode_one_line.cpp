#include <cstring>

#include "internal.h"
#include "kvlib_error.h"

namespace kivo::core::base64 {

char *EncodeOneLine(const void *pData, int cb, bool bStopAtNul)
{
    static char buffer[KVLIB_BASE64_ONELINE_SIZE];
    if (!pData || cb < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    if (!KIVOEncodingBase64Encode(pData, static_cast<unsigned>(cb), buffer, sizeof buffer, bStopAtNul)) {
        // Callers put the text on command lines and into files: a cut value
        // would pass for the whole one, so nothing of it is handed out.
        std::memset(buffer, 0, sizeof buffer);
        return nullptr;
    }
    return buffer;
}

}  // namespace kivo::core::base64

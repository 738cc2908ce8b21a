// A Base64 stored password read, checked and put into the current form.
#include <cstring>

#include "internal.h"
#include "steps/common/step_log.h"

namespace kivo::updt::pass {

int ReEncryptStored(const char* szStored, Secret& current)
{
    if (!ReEncryptBase64(szStored, current.data(), static_cast<int>(current.size()))) {
        if (KVLIBCErrGet() == ERR_BAD_FORMAT)
            UPDT_STEP_LOG(LOG_ERR, "KIVOEncodingBase64Decode failed");
        else
            UPDT_STEP_LOG(LOG_ERR, "KVLIBCryptSzEncrypt failed");
        return -1;
    }
    return std::strcmp(current.data(), szStored) == 0 ? 0 : 1;
}

}  // namespace kivo::updt::pass

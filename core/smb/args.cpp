/*
 * Rejects null pointers first, then an output below KVLIB_SMB_HASH_SIZE, each under its own error
 * code; an empty password passes.
 */
#include "internal.h"
#include "kvlib_error.h"

namespace kivo::core::smb {

bool ArgsOk(const char *szPassword, const unsigned char *pOut, int cbOut)
{
    if (!szPassword || !pOut) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    if (cbOut < KVLIB_SMB_HASH_SIZE) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return false;
    }
    return true;
}

}  // namespace kivo::core::smb

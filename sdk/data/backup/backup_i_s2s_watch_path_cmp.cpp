/*
 * Compares the folders watched for two share records in strcmp order, where 0 means the same
 * folder. WatchedPath gives each side its own string, and the comparison frees both before it
 * returns.
 */
#include <cstdio>
#include <cstring>

#include "kivo_backup.h"
#include "kivo_cxx/log.h"
#include "kivo_share.h"
#include "kivo_share_enc.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace {

// The folder the tools watch: an encrypted share's lower folder.
char *WatchedPath(const KIVOSHARE *s)
{
    if (s->statusFlags & KIVO_SHARE_STATUS_ENCRYPTED) {
        KIVOSHAREENCINFO enc{};
        // A null name becomes an empty string, because %s must not be given null.
        std::snprintf(enc.szShareName, sizeof enc.szShareName, "%s", s->szName ? s->szName : "");
        // Only read: the path is derived from the record.
        enc.pShare = const_cast<KIVOSHARE *>(s);
        if (KIVOShareEncryptionAction(SHARE_ENC_PATH_GET, &enc) != 0) {
            KIVO_LOG(LOG_ERR, "get encpath [%s] failed.", enc.szShareName);
            return nullptr;
        }
        return KVLIBCStrGet("%s", enc.szEncPath);
    }
    return s->szPath ? KVLIBCStrGet("%s", s->szPath) : nullptr;
}

}  // namespace

extern "C" int KIVOBackupIS2SWatchPathCmp(const KIVOSHARE *a, const KIVOSHARE *b)
{
    if (!a || !b) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char *pa = WatchedPath(a);
    char *pb = pa ? WatchedPath(b) : nullptr;
    // -1 also stands for a path that could not be obtained, so a caller can rely only on zero
    // versus non-zero.
    const int r = pa && pb ? std::strcmp(pa, pb) : -1;
    KVLIBCStrFree(pa);
    KVLIBCStrFree(pb);
    return r;
}

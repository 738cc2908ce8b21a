/*
 * Passes share changes on to the S2S tools by running external programs. An update compares the
 * old and new watched folders: a different folder means a remove and then an add, while the same
 * folder with a flipped auto-decrypt flag runs only the realtime tool. A delete runs the remove
 * tool alone. Both entry points first reject records that ToolArgsSafe refuses, then return 0
 * without running anything where S2S is not supported.
 */
#include <cstdio>
#include <cstring>

#include "kivo_backup.h"
#include "kivo_cxx/log.h"
#include "kivo_share.h"
#include "kivo_share_enc.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_string.h"

namespace {

constexpr const char *kRemove = "/usr/kivo/bin/s2s_rmWatchedShare";
constexpr const char *kAdd = "/usr/kivo/bin/s2s_addWatchedShare";
constexpr const char *kRealtime = "/usr/kivo/bin/s2s_syncShareRealtimeTask";

// allTools also asks for the add and realtime programs: an update may need them, while a delete
// needs only the remove program.
bool Supported(bool allTools)
{
    if (KVLIBCConfIsSupport("support_s2s") != 1 || KVLIBCFileExist(kRemove) != 1)
        return false;
    return !allTools || (KVLIBCFileExist(kAdd) == 1 && KVLIBCFileExist(kRealtime) == 1);
}

const char *Encrypted(const KIVOSHARE *s)
{
    return (s->statusFlags & KIVO_SHARE_STATUS_ENCRYPTED) ? "1" : "0";
}

// Only a tool that cannot be started counts; its exit status does not.
bool Started(int rc)
{
    // -1 and 255 fail here, while an exit status such as 1 passes.
    return rc >= 0 && rc != 255;
}

// The tools take the name and the folder by their places: a record whose
// name or folder begins with '-' (no valid share's does) is refused.
bool ToolArgsSafe(const KIVOSHARE *s)
{
    // Null passes, because the callers either turn it into an empty argument or stop before using
    // it.
    return (!s->szName || s->szName[0] != '-') && (!s->szPath || s->szPath[0] != '-');
}

// The folder the tools watch: an encrypted share's lower folder.
char *WatchedPath(const KIVOSHARE *s)
{
    if (s->statusFlags & KIVO_SHARE_STATUS_ENCRYPTED) {
        KIVOSHAREENCINFO enc{};
        std::snprintf(enc.szShareName, sizeof enc.szShareName, "%s", s->szName ? s->szName : "");
        // Only read: the path is derived from the record.
        enc.pShare = const_cast<KIVOSHARE *>(s);
        if (KIVOShareEncryptionAction(SHARE_ENC_PATH_GET, &enc) != 0) {
            KIVO_LOG(LOG_ERR, "get encpath [%s] failed.", enc.szShareName);
            return nullptr;
        }
        // enc is a local, so its path is copied into a string that the caller frees with
        // KVLIBCStrFree.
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
    // A failed lookup also gives -1, which the update below treats as a changed folder.
    const int r = pa && pb ? std::strcmp(pa, pb) : -1;
    KVLIBCStrFree(pa);
    KVLIBCStrFree(pb);
    return r;
}

extern "C" int KIVOBackupS2SWatchedShareUpdate(const KIVOSHARE *pOld, const KIVOSHARE *pNew)
{
    if (!pOld || !pNew || !ToolArgsSafe(pOld) || !ToolArgsSafe(pNew)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // An old record without a name means there is nothing to do, not an error.
    if (!Supported(true) || !pOld->szName || !*pOld->szName)
        return 0;
    const char *newName = pNew->szName ? pNew->szName : "";
    if (KIVOBackupIS2SWatchPathCmp(pOld, pNew) != 0) {
        // The last argument is "0" here and "1" in a delete. If the remove cannot be started, the
        // add is not tried.
        int rc = KVLIBCExec(kRemove, pOld->szName, pOld->szPath ? pOld->szPath : "", Encrypted(pOld), "0");
        if (!Started(rc)) {
            KIVO_LOG(LOG_ERR, "Failed to remove S2S fake shares. shareName:[%s]  ret:[%d]", pOld->szName, rc);
            return -1;
        }
        rc = KVLIBCExec(kAdd, pOld->szName, newName, pNew->szPath ? pNew->szPath : "", Encrypted(pNew));
        if (!Started(rc)) {
            KIVO_LOG(LOG_ERR, "Failed to create S2S fake shares. shareName:[%s]  ret:[%d]", newName, rc);
            return -1;
        }
        return 0;
    }
    // XOR leaves the bit set only if the two records differ in it: set and set give 0, set and
    // clear give the flag.
    if ((pOld->statusFlags ^ pNew->statusFlags) & KIVO_SHARE_STATUS_AUTO_DECRYPT) {
        const int rc = KVLIBCExec(kRealtime, newName, nullptr, nullptr, nullptr);
        if (!Started(rc)) {
            KIVO_LOG(LOG_ERR, "Sync AutoMount-changed share error. shareName:[%s]  ret:[%d]", newName, rc);
            return -1;
        }
    }
    return 0;
}

extern "C" int KIVOBackupS2SWatchedShareDelete(const KIVOSHARE *pShare)
{
    if (!pShare || !ToolArgsSafe(pShare)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!Supported(false))
        return 0;
    const char *name = pShare->szName ? pShare->szName : "";
    const int rc = KVLIBCExec(kRemove, name, pShare->szPath ? pShare->szPath : "", Encrypted(pShare), "1");
    if (!Started(rc)) {
        KIVO_LOG(LOG_ERR, "Failed to remove S2S fake shares. shareName:[%s]  ret:[%d]", name, rc);
        return -1;
    }
    return 0;
}

/*
 * Passes a share change on to the S2S tools: a changed watched folder is removed and added again,
 * and otherwise a flipped auto-decrypt flag starts the realtime tool.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

using namespace kivo::backup::s2s;

extern "C" int KIVOBackupS2SWatchedShareUpdate(const KIVOSHARE *pOld, const KIVOSHARE *pNew)
{
    if (!pOld || !pNew || !ToolArgsSafe(pOld) || !ToolArgsSafe(pNew)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!Supported(true) || !pOld->szName || !*pOld->szName)
        return 0;
    const char *newName = pNew->szName ? pNew->szName : "";
    // Any non-zero result takes this branch, including the -1 of a path lookup that failed. A new
    // share name with the same watched folder does not.
    if (KIVOBackupIS2SWatchPathCmp(pOld, pNew) != 0) {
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
    // XOR keeps only the bits that differ, so the tool runs whether the flag was switched on or
    // off.
    if ((pOld->statusFlags ^ pNew->statusFlags) & KIVO_SHARE_STATUS_AUTO_DECRYPT) {
        const int rc = KVLIBCExec(kRealtime, newName, nullptr, nullptr, nullptr);
        if (!Started(rc)) {
            KIVO_LOG(LOG_ERR, "Sync AutoMount-changed share error. shareName:[%s]  ret:[%d]", newName, rc);
            return -1;
        }
    }
    return 0;
}

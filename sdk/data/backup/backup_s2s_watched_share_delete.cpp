/*
 * Runs the S2S remove tool for a share and reports a failed run only if the tool could not be
 * started.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

using namespace kivo::backup::s2s;

extern "C" int KIVOBackupS2SWatchedShareDelete(const KIVOSHARE *pShare)
{
    if (!pShare || !ToolArgsSafe(pShare)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Only the remove tool is needed, so missing add or realtime tools do not stop a delete.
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

/*
 * Copies one file with the umask cleared, then on success clears the source's archive bit and
 * enforces ACL inheritance on the target if the options ask for it. A failure in these later steps
 * does not change the result.
 */
#include <sys/stat.h>

#include "internal.h"
#include "kivo_backup.h"
#include "kivo_cxx/log.h"
#include "kvlib_exec.h"

extern "C" int KIVOFileCopyOne(const char *szSrc, const char *szDst, const KIVOCOPYOPTION *pOpt)
{
    // The umask belongs to the whole process, so it is put back before any return.
    const mode_t old = umask(0);
    const int r = KIVOFileCopy(szSrc, szDst, pOpt, -1, 1);
    umask(old);
    if (r != 0 || !pOpt)
        return r;
    if (pOpt->blClearArchive)
        KIVOBackupCleanFileArchiveBit(szSrc);
    if (pOpt->blEnforceACLInherit && szDst[0] != '-') {  // the ACL tool would read it as an option
        const int rc = KVLIBCExec(KIVO_COPY_ACL_TOOL, "-enforce-inherit", szDst, nullptr, nullptr);
        if (rc < 0 || rc == 255)
            KIVO_LOG(LOG_ERR, "Failed to enforce ACL inheritance into [%s]", szDst);
    }
    return r;
}

/*
 * Copies the listed images one by one with /bin/cp and stops at the first failure, leaving the
 * copies already made in szDir.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_exec.h"

using namespace updt::handover;

extern "C" int UPDTBackupImageFiles(int count, const char *szNameSlots, const char *szDir)
{
    // A null list is accepted when count is 0; the loop then does nothing.
    if (count < 0 || (count > 0 && !szNameSlots) || !szDir) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const std::string name = SlotName(szNameSlots, i);
        const std::string source = FromCurrentDir(name);
        // szDir is passed on as given, so it has to be absolute already, unlike the names.
        const int rc = KVLIBCExec("/bin/cp", "-f", source.c_str(), szDir, nullptr);
        if (rc != 0) {
            KIVO_LOG(LOG_ERR, "fail to backup image files. file(%s), to path(%s), WEXITSTATUS()=%d",
                     name.c_str(), szDir, rc);
            return rc;
        }
    }
    return 0;
}

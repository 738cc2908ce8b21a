/*
 * Opens a database set under a given base and fills it if any file had to be created.
 * USERIDBOpenAll reports that with 1, KIVOUserDBBuild then writes the records, and the files are
 * closed and reopened. The caller's handle is replaced only after all of this has worked, so a
 * failure leaves it open and unchanged.
 */
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOUserDBOpenFile(PKIVOUSERDB *ppDb, const char *szBase)
{
    using namespace kivo::user;
    if (!ppDb || !szBase) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKIVOUSERDB pNew = nullptr;
    const int r = USERIDBOpenAll(&pNew, szBase);
    if (r < 0)
        return -1;
    if (r == 1 && std::strcmp(szBase, SZ_USERDB_BASE) == 0) {
        // A live file went missing again: the caller's rebuild did not hold.
        KIVOUserDBClose(pNew);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    if (r == 1) {
        if (KIVOUserDBBuild(pNew) != 0) {
            KIVOUserDBClose(pNew);
            return -1;
        }
        // Closing writes everything out; the reopened handle reads it back.
        for (const SlotFile &f : kOpenOrder) {
            // The reference lets the loop change the handle in place. Clearing it right after the
            // close keeps KIVOUserDBClose from meeting a closed file if a later step fails.
            PKVLIBBDB &slot = SlotOf(pNew, f.slot);
            KVLIBCBdbClose(slot);
            slot = nullptr;
            char szPath[4096];
            std::snprintf(szPath, sizeof szPath, "%s%s", szBase, f.suffix);
            slot = KVLIBCBdbOpen(szPath, O_RDWR, f.dup ? 1 : 0);
            if (!slot) {
                KIVO_LOG(LOG_ERR, "KVLIBCBdbOpen [%s] failed. kivoerr=0x%04X", szPath, KVLIBCErrGet());
                KIVOUserDBClose(pNew);
                return -1;
            }
        }
    }
    KIVOUserDBClose(*ppDb);
    *ppDb = pNew;
    // Still 1 after a fresh build, so callers must test for a negative result, not for nonzero.
    return r;
}

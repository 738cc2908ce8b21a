#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace {

// Other programs open the fixed names under /tmp: a live file must be root's
// own regular file that nobody else can write, or it is dropped and rebuilt.
bool LiveFileUsable(const char *szPath)
{
    struct stat st;
    if (lstat(szPath, &st) != 0)
        return false;
    if (S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    KIVO_LOG(LOG_ERR, "%s is not a private cache file, rebuild it.", szPath);
    unlink(szPath);
    return false;
}

}  // namespace

int USERIDBOpenOne(PKIVOUSERDB pDb, int slot, const char *szBase, const char *szSuffix, int bDuplicates)
{
    using namespace kivo::user;
    if (!pDb || slot < 0 || slot >= kSlots || !szBase || !szSuffix || SlotOf(pDb, Slot(slot))) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char szPath[4096];
    std::snprintf(szPath, sizeof szPath, "%s%s", szBase, szSuffix);
    PKVLIBBDB &pSlot = SlotOf(pDb, Slot(slot));
    if (std::strcmp(szBase, SZ_USERDB_BASE) == 0) {
        // Live files are made only by the renames of a rebuild.
        if (!LiveFileUsable(szPath))
            return 1;
        pSlot = KVLIBCBdbOpen(szPath, O_RDWR, bDuplicates);
        return pSlot ? 0 : 1;
    }
    pSlot = KVLIBCBdbOpen(szPath, O_RDWR, bDuplicates);
    if (pSlot)
        return 0;
    pSlot = KVLIBCBdbOpen(szPath, O_RDWR | O_CREAT, bDuplicates);
    if (!pSlot) {
        if (KVLIBCErrGet() == 0)
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        KIVO_LOG(LOG_ERR, "KVLIBCBdbOpen [%s] failed. kivoerr=0x%04X", szPath, KVLIBCErrGet());
        return -1;
    }
    if (KVLIBCBdbDeprecatedSet(pSlot, 0) != 0) {
        KVLIBCBdbClose(pSlot);
        pSlot = nullptr;
        return -1;
    }
    return 1;
}

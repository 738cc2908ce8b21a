// Here rather than with the AFP settings: the service control beneath the
// accounts library needs it.
#include <cstdio>
#include <cstring>

#include "kivo_afp_service.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"
#include "kvlib_string.h"
#include "kvlib_szlist.h"

namespace {

// Judges the first line by token position: the second token must be -tcp and the third -ddp to
// count. A line of "- -tcp -noddp" gives KIVO_AFP_TCP alone. The result is -1 when the file cannot
// be opened, is empty or has fewer than three tokens on that line.
int FirstLineTransports()
{
    kivo::UniqueFile f(fopen(SZF_AFPD_CONF, "re"));
    if (!f) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    char line[256] = {};
    if (!fgets(line, sizeof line, f.get()))
        return -1;
    PKVLIBSZLIST tokens = KVLIBCSzListAlloc(1024);
    if (!tokens)
        return -1;
    int ret = -1;
    if (KVLIBCStrTok(line, " \t\n", &tokens) >= 0 && tokens->nItem > 2) {
        ret = 0;
        if (strcmp(KVLIBCSzListGet(tokens, 1), "-tcp") == 0)
            ret |= KIVO_AFP_TCP;
        if (strcmp(KVLIBCSzListGet(tokens, 2), "-ddp") == 0)
            ret |= KIVO_AFP_DDP;
    }
    KVLIBCSzListFree(tokens);
    return ret;
}

}  // namespace

// 0 is a valid answer, meaning neither transport. A failed unlock turns even a good answer into
// -1.
extern "C" int KIVOAFPQueryNetwork(void)
{
    if (KVLIBCFileLock(KVLIB_LOCK_APPLE | KVLIB_LOCK_SH, 5) != 0) {
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return -1;
    }
    const int ret = FirstLineTransports();
    if (KVLIBCFileUnlock(KVLIB_LOCK_APPLE) != 0) {
        KVLIBC_ERR_SET(ERR_UNLOCK_FAILED);
        return -1;
    }
    return ret;
}

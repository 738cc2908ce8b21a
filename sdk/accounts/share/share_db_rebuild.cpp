#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/own_tmp_path.h"

extern "C" int KIVOShareDBRebuild(void)
{
    char szTmp[64];
    std::snprintf(szTmp, sizeof szTmp, "%s.%d", SZF_SHARE_DB_TMP, static_cast<int>(getpid()));
    PKIVOSHAREDB pTmp = nullptr;
    if (KIVOShareDBOpenFile(&pTmp, szTmp) < 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // The rename puts the whole file in place at once: a reader in another
    // process opens the old cache or the new one.
    int r = 0;
    if (!kivo::RenameOverTmpPath(szTmp, SZF_SHARE_DB)) {
        KVLIBC_ERR_SET(errno == EACCES ? ERR_PERMISSION_DENIED : ERR_RENAME_FAILED);
        unlink(szTmp);
        r = -1;
    }
    KIVOShareDBClose(pTmp);
    return r;
}

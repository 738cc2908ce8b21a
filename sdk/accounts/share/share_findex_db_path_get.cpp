/*
 * Builds the path of a share's SZ_FINDEX_DB file from the share's folder and returns the length of
 * that path, or -1 on failure.
 */
#include <cstring>

#include "internal.h"
#include "kivo_ea.h"
#include "kivo_index.h"

using namespace kivo::share;

extern "C" int KIVOShareFindexDBPathGet(const char *szName, char *szOut, int cbOut)
{
    if (!szName) {
        KVLIBCErrInvalidArgument("((void *)0) != szName", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (!szOut) {
        KVLIBCErrInvalidArgument("((void *)0) != szOutDBPath", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (cbOut <= 0) {
        KVLIBCErrInvalidArgument("cbOutLen > 0", __FILE_NAME__, __LINE__);
        return -1;
    }
    Share share;
    // The lookup runs first because EAPath needs the folder from the record it fills.
    if (KIVOShareGet(szName, share.addr()) != 0 || EAPath(0, share.get()->szPath, SZ_FINDEX_DB, szOut, cbOut) != 0)
        return -1;
    return static_cast<int>(std::strlen(szOut));
}

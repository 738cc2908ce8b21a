/*
 * Finds the share whose folder holds a given path by stepping the cursor through the records until
 * one fits. Each step unpacks into the same *ppShare, so after a failure it may hold a share that
 * did not match.
 */
#include <cstring>

#include "internal.h"

extern "C" int KIVOShareDBGetByAttrStr(PKIVOSHAREDB pShareDb, const char *szShareAttr, int attrType,
                                       PKIVOSHARE *ppShare)
{
    if (!pShareDb) {
        KVLIBCErrInvalidArgument("((void *)0) != pShareDb", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (!szShareAttr) {
        KVLIBCErrInvalidArgument("((void *)0) != szShareAttr", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (!ppShare) {
        KVLIBCErrInvalidArgument("NULL != ppShare", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (attrType != KIVO_SHARE_ATTR_PATH) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const size_t cbAttr = std::strlen(szShareAttr);
    while (KIVOShareDBCursorGet(pShareDb, ppShare) == 0) {
        const char *path = (*ppShare)->szPath;
        // For "/volume1/data" n is 13, and the character at 13 decides: '/' or NUL fits, the 'b'
        // of "/volume1/database" does not.
        const size_t n = std::strlen(path);
        // The share's folder itself or a path below it: "/volume1/data" holds
        // "/volume1/data/x" but not "/volume1/database".
        if (cbAttr >= n && std::memcmp(szShareAttr, path, n) == 0 &&
            (szShareAttr[n] == '/' || szShareAttr[n] == '\0'))
            return 0;
    }
    // A read error keeps its own code; only a completed walk means not found.
    if (KVLIBCErrGet() != ERR_DB_CURSOR_END)
        return -1;
    KVLIBC_ERR_SET(ERR_SHARE_NOT_FOUND);
    return -1;
}

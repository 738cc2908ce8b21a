/*
 * Turns a Unix group into the line kept in the name cache, such as "web:x:1030:u1,u2". The members
 * are passed through KIVOUserGetValidUserList first. The buffer is grown as needed and stays the
 * caller's to free, and the result is the length with its NUL: "web:x:1030:" gives 12.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KIVOGroupDBPackFromUnix(struct group* pGr, char** ppBuf, size_t* pcb)
{
    if (!pGr || !pGr->gr_name || !ppBuf || !pcb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!*pGr->gr_name) {
        KVLIBC_ERR_SET(ERR_GROUP_INVALID_NAME);
        return -1;
    }
    static char szPasswd[] = "x";
    // This changes the caller's struct, which afterwards points to static text that must not be
    // freed.
    pGr->gr_passwd = szPasswd;
    std::string members;
    if (pGr->gr_mem && *pGr->gr_mem) {
        char* szList = nullptr;
        size_t cbList = 0;
        const int r = KIVOUserGetValidUserList(pGr->gr_mem, &szList, &cbList);
        if (r == 0 && szList)
            members = szList;
        std::free(szList);
        if (r != 0)
            return -1;
    }
    // The gid is written as a signed int, so 4294967295 becomes -1, which KIVOGroupDBUnpack
    // accepts.
    const std::string text = std::string(pGr->gr_name) + ":" + pGr->gr_passwd + ":" +
                             std::to_string(static_cast<int>(pGr->gr_gid)) + ":" + members;
    if (KVLIBCCheckAndRealloc(reinterpret_cast<void**>(ppBuf), pcb, text.size() + 1) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCCheckAndRealloc failed. kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    std::memcpy(*ppBuf, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size() + 1);
}

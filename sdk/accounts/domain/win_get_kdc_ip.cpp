/*
 * Joins the nonblank lines of the KDC file into one comma list, the form KIVOWinIGetDomainUGByNet
 * takes. The result is 1 once such a line was read, else -1.
 */
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

int KIVOWinIGetKDCIP(char *szOut, int cbOut)
{
    if (!szOut || cbOut <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::memset(szOut, 0, cbOut);
    kivo::UniqueFile fp(std::fopen(SZF_KDC_IP, "r"));
    if (!fp) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "open %s failed", SZF_KDC_IP);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    bool bRead = false;
    size_t used = 0;
    char szLine[1024];
    while (std::fgets(szLine, sizeof szLine, fp.get())) {
        const size_t len = std::strcspn(szLine, "\r\n");
        if (len == 0)
            continue;
        bRead = true;
        const size_t need = len + (used ? 1 : 0);
        // The first line that does not fit ends the list, so no address is cut in half. With cbOut
        // 8, "aaa" and "bbb" give "aaa,bbb" (7 bytes and the NUL), and a third line is dropped.
        if (used + need >= static_cast<size_t>(cbOut))
            break;
        if (used)
            szOut[used++] = ',';
        std::memcpy(szOut + used, szLine, len);
        used += len;
    }
    return bRead ? 1 : -1;
}

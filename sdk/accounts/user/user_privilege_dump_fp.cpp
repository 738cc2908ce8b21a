/*
 * Writes one privilege line to a stream: the name, then its application ids, joined by colons. The
 * ids are encoded one by one into a buffer that is resized and reused across the loop. Writing
 * starts before the encoding, so a failure leaves a partial line without its newline.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KIVOUserPrivilegeDumpFp(FILE *fp, const char *szName, PKVLIBSZLIST pList)
{
    if (!fp || !szName || !pList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::fputs(szName, fp);
    std::fputc(':', fp);
    char *buf = nullptr;
    for (int i = 0; i < pList->nItem; ++i) {
        const char *id = KVLIBCSzListGet(pList, i);
        if (!id)
            continue;
        // Leaves room for each byte to double when encoded, plus the terminator: a 5-character id
        // gets 11 bytes.
        const size_t cb = std::strlen(id) * 2 + 1;
        buf = static_cast<char *>(reallocf(buf, cb));
        // reallocf frees the old buffer when it fails, so there is nothing left to release here.
        if (!buf) {
            KIVO_LOG(LOG_ERR, "reallocf failed.");
            return -1;
        }
        if (KVLIBCStrEncodeColon(id, buf, static_cast<int>(cb)) < 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCStrEncodeColon failed. error[0x%04X %s:%d]", KIVO_ERR_STATE_ARGS);
            std::free(buf);
            return -1;
        }
        if (i > 0)
            std::fputc(':', fp);
        std::fputs(buf, fp);
    }
    std::free(buf);
    std::fputc('\n', fp);
    return 0;
}

/*
 * Writes one key="value" pair at the start of the message file, waiting briefly for its lock.
 */
#include <cstdio>

#include "kvlib_error.h"
#include "progress.h"

extern "C" int UPDTSetMessage(const char *szKey, const char *szValue)
{
    if (!szKey || !szValue) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char text[1024];
    // snprintf cuts a pair longer than 1023 characters, losing the closing quote.
    snprintf(text, sizeof text, "%s=\"%s\"", szKey, szValue);
    return UPDTWriteStatusFile(SZF_UPDT_MESSAGE, text, 1);
}

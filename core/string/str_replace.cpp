/*
 * Replaces the first match of szFind with szRepl, in szDst or, when that is null, in szSrc itself.
 * It returns 1 after a replacement and 0 without a match, when szDst is left unwritten.
 */
#include <cstring>

#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KVLIBCStrReplace(char *szSrc, const char *szFind, const char *szRepl, char *szDst, int cb)
{
    if (!szSrc || !szFind || !szRepl) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const size_t srcLen = strlen(szSrc), findLen = strlen(szFind), replLen = strlen(szRepl);
    // The size is checked for the worst case before the search.
    const int64_t need = static_cast<int64_t>(srcLen) + static_cast<int64_t>(replLen) - static_cast<int64_t>(findLen) + 1;
    // Putting "xyz" for "b" in "abc" needs 3 + 3 - 1 + 1 = 6 bytes.
    if (cb < need) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    char *hit = strstr(szSrc, szFind);
    if (!hit)
        return 0;
    const size_t head = static_cast<size_t>(hit - szSrc);
    const size_t tail = srcLen - head - findLen;
    if (szDst) {
        memmove(szDst, szSrc, head);
        memmove(szDst + head + replLen, hit + findLen, tail + 1);
        memmove(szDst + head, szRepl, replLen);
    } else {
        // The tail moves first, with its zero byte, because a longer szRepl would otherwise
        // overwrite its start.
        memmove(hit + replLen, hit + findLen, tail + 1);
        memmove(hit, szRepl, replLen);
    }
    return 1;
}

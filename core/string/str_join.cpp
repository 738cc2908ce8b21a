/*
 * Joins the non-null entries of an array with a separator, in a buffer the caller passes in and
 * can reuse. One pass measures, the buffer is replaced if too small, and a second pass copies each
 * entry with a separator after it. *pcbBuf tells the size of the buffer, not of the text.
 */
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace {
// Takes the caller's line, so the error and the log name the check that failed.
int Fail(int code, int line, const char *what)
{
    KVLIBCErrSet(code, __FILE_NAME__, line);
    KIVO_LOG_AT(LOG_ERR, __FILE_NAME__, line, "%s", what);
    return -1;
}
}  // namespace

extern "C" int KVLIBStrJoin(char **ppValues, int count, const char *szSep, char **ppBuf, int *pcbBuf)
{
    if (!ppValues || count <= 0 || !szSep || !ppBuf || !pcbBuf || (*ppBuf && *pcbBuf <= 0))
        return Fail(ERR_BAD_PARAMETERS, __LINE__, "Bad parameters!!");
    const size_t sepLen = strlen(szSep);
    std::vector<size_t> lens;
    try {
        lens.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc &) {
        return Fail(ERR_OUT_OF_MEMORY, __LINE__, "Out of memory!!");
    }
    // Starts at 1 for the zero byte and counts a separator after every entry: "a" and "bc" with
    // "," need 1 + 2 + 3 = 6.
    size_t need = 1;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (!ppValues[i])
            continue;
        lens[static_cast<size_t>(i)] = strlen(ppValues[i]);
        need += lens[static_cast<size_t>(i)] + sepLen;
        any = true;
    }
    // Nothing to join: there would be no separator to cut off.
    if (!any)
        return Fail(ERR_BAD_PARAMETERS, __LINE__, "The input array is empty!!");
    if (need > static_cast<size_t>(INT32_MAX))
        return Fail(ERR_OUT_OF_MEMORY, __LINE__, "Out of memory!!");
    if (!*ppBuf || static_cast<size_t>(*pcbBuf) < need) {
        *ppBuf = static_cast<char *>(reallocf(*ppBuf, need));
        if (!*ppBuf) {
            *pcbBuf = 0;
            return Fail(ERR_OUT_OF_MEMORY, __LINE__, "Out of memory!!");
        }
        *pcbBuf = static_cast<int>(need);
    }
    char *out = *ppBuf;
    // Clears the whole buffer, old text included. No entry may point into *ppBuf, as growing or
    // clearing it would destroy that entry before the copy.
    memset(out, 0, static_cast<size_t>(*pcbBuf));
    size_t n = 0;
    for (int i = 0; i < count; ++i) {
        if (!ppValues[i])
            continue;
        memcpy(out + n, ppValues[i], lens[static_cast<size_t>(i)]);
        n += lens[static_cast<size_t>(i)];
        memcpy(out + n, szSep, sepLen);
        n += sepLen;
    }
    // The zero byte goes where the last separator starts and so cuts it off: for "a,bc," n is 5
    // and out[4] is set.
    out[n - sepLen] = '\0';
    return 0;
}

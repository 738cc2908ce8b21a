/*
 * Builds a name from the prefix, the process id and a running number, such as tmp412-0 for "tmp";
 * no file is created.
 */
#include <cstring>
#include <unistd.h>

#include "internal.h"

extern "C" int KVLIBCFileTmpName(const char *szPrefix, char *szBuf, int cbBuf)
{
    // Every call takes a number, a failing one too.
    static int counter = 0;
    const int n = counter++;
    if (!szPrefix || !szBuf || cbBuf < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    const int len = snprintf(szBuf, static_cast<size_t>(cbBuf), "%s%d-%d", szPrefix,
                             static_cast<int>(getpid()), n);
    // snprintf returns the length without the terminator, so ab12-0 (6) needs a buffer of 7.
    if (len < 0 || len >= cbBuf) {
        if (cbBuf > 0)
            memset(szBuf, 0, static_cast<size_t>(cbBuf));
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return 0;
}

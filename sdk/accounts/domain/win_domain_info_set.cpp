/*
 * Formats a value printf-style and stores it under a key of the domain info file, turning the
 * setter's 1 into 0 and any other result into -1.
 */
#include <cstdarg>
#include <cstdio>

#include "kivo_domain.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOWinDomainInfoSet(const char *szKey, const char *szValueFmt, ...)
{
    if (!szKey || !szValueFmt) {
        KVLIBCErrInvalidArgument(!szKey ? "((void *)0) != szKey" : "((void *)0) != szValueFmt", __FILE_NAME__,
                                 __LINE__);
        return -1;
    }
    char szValue[1024];
    va_list ap;
    va_start(ap, szValueFmt);
    // A text of 1024 bytes or more is stored cut to 1023; only a negative count is treated as
    // failure.
    const int n = std::vsnprintf(szValue, sizeof szValue, szValueFmt, ap);
    va_end(ap);
    if (n < 0) {
        KVLIBC_ERR_SET(ERR_FORMAT_FAILED);
        return -1;
    }
    return KVLIBCFileSetKeyValue(SZF_DOMAIN_INFO, szKey, szValue, nullptr) == 1 ? 0 : -1;
}

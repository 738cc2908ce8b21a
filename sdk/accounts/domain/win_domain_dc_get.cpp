/*
 * Reads a controller's name and its time stamp from the domain info; 1 means usable, 0 absent or
 * stale, negative a failure.
 */
#include <cstdlib>
#include <ctime>

#include "internal.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

int KIVOWinIDomainDCGet(const char *szServerKey, const char *szTimeKey, char *szDC, int cbDC)
{
    if (!szServerKey || !szTimeKey || !szDC || cbDC <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int r = KIVOWinDomainInfoGet(szServerKey, szDC, cbDC);
    if (r <= 0)
        return r;
    char szTime[1024];
    r = KIVOWinDomainInfoGet(szTimeKey, szTime, sizeof szTime);
    if (r < 0)
        return -1;
    // A name without a stamp counts as fresh.
    if (r == 0)
        return 1;
    const long long stored = std::strtoll(szTime, nullptr, 10);
    // With 1000 stored, the answer is 1 up to 1030 and 0 from 1031 on; szDC is filled in both
    // cases.
    return static_cast<long long>(time(nullptr)) - stored <= 30 ? 1 : 0;
}

/*
 * Passes the settings on to KIVONtpSetEx, whose checks and return values apply.
 */
#include "kivo_time.h"

extern "C" int KIVONtpSet(PKIVONTP pNtp)
{
    return KIVONtpSetEx(pNtp);
}

/*
 * Copies the class's syslog tag, cut to fit; -1 leaves szTag untouched.
 */
#include <cstdio>

#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::core::log;

extern "C" int KIVOLogSyslogTagGet(int logClass, char *szTag, int cbTag)
{
    const ClassInfo *c = ClassOf(logClass);
    if (!c || !c->tag || !szTag || cbTag <= 0)
        return -1;
    snprintf(szTag, static_cast<size_t>(cbTag), "%s", c->tag);
    return 0;
}

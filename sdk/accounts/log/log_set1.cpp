/*
 * Logs an event under the name from KIVOLogUserName(), passing the other arguments on unchanged.
 */
#include "kivo_log.h"

extern "C" int KIVOLogSet1(int logClass, int level, unsigned int eventId, const char *szArg1,
                           const char *szArg2, const char *szArg3, const char *szArg4)
{
    return KIVOLogSet1User(logClass, level, eventId, KIVOLogUserName(), szArg1, szArg2, szArg3,
                           szArg4);
}

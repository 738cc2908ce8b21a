/*
 * Probes with signal 0, which delivers nothing; any failure reads as not alive.
 */
#include "kvlib_exec.h"

extern "C" int KVLIBCIsAliveByPidFile(const char *szFile)
{
    return KVLIBCSignalByPidFile(szFile, 0) == 0 ? 1 : 0;
}

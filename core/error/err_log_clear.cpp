/*
 * Empties a log file, creating it when missing; a null name or a failed open still returns 0.
 */
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"

extern "C" int KVLIBCErrLogClear(const char *szFile)
{
    if (!szFile)
        return 0;
    kivo::UniqueFd fd(open(szFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd)
        return 0;
    fsync(fd.get());
    return fd.close() == 0 ? 0 : -1;
}

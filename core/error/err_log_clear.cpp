#include <cstdio>
#include <unistd.h>

#include "internal.h"

extern "C" int KVLIBCErrLogClear(const char *szFile)
{
    if (!szFile)
        return 0;
    FILE *f = fopen(szFile, "we");
    if (!f)
        return 0;
    fflush(f);
    fsync(fileno(f));
    return fclose(f) == 0 ? 0 : -1;
}

#include <cstdio>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"

extern "C" int KVLIBCErrLogSet(const char *szFile, const char *szMsg)
{
    if (!szFile || !szMsg) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFile f(fopen(szFile, "a+e"));
    if (!f) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    if (fputs(szMsg, f.get()) == EOF || fputc('\n', f.get()) == EOF) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    fflush(f.get());
    fsync(fileno(f.get()));
    return 0;
}

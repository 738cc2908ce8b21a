#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"

extern "C" int KVLIBCErrLogSet(const char *szFile, const char *szMsg)
{
    if (!szFile || !szMsg) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A log line goes to the log itself, never through a link laid in its place.
    kivo::UniqueFd fd(open(szFile, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    kivo::UniqueFile f(fd ? fdopen(fd.get(), "a+") : nullptr);
    if (f)
        fd.release();  // the stream owns it now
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

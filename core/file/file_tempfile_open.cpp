/*
 * Creates a uniquely named file and returns a write stream on it. mkostemp puts the name into
 * szTemplate, which must be a writable buffer ending in XXXXXX.
 */
#include <fcntl.h>
#include <unistd.h>

#include "internal.h"

extern "C" FILE *KVLIBCFileTempfileOpen(char *szTemplate)
{
    if (!szTemplate) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    kivo::UniqueFd fd(mkostemp(szTemplate, O_CLOEXEC));
    if (!fd) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return nullptr;
    }
    FILE *fp = fdopen(fd.get(), "w");
    if (!fp) {
        fd.reset();
        unlink(szTemplate);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return nullptr;
    }
    // The stream now closes the descriptor.
    fd.release();
    return fp;
}

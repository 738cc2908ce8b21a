/*
 * Turns WriteAll's yes or no into a count: the full cb or -1, not a short write.
 */
#include "kivo_copy.h"
#include "kivo_cxx/raii.h"

extern "C" ssize_t COPYIWriteAll(int fd, const void *pBuf, size_t cb)
{
    return kivo::WriteAll(fd, pBuf, cb) ? static_cast<ssize_t>(cb) : -1;
}

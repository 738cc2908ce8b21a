#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "internal.h"
#include "kvlib_error.h"

namespace kivo::core::crypt {

bool ArgPresent(const void *p, const char *szCondition, const char *szFile, int line)
{
    if (p)
        return true;
    KVLIBCErrInvalidArgument(szCondition, szFile, line);
    return false;
}

WipedBuffer::WipedBuffer(size_t cb) : p_(static_cast<char *>(std::malloc(cb))), cb_(cb)
{
    if (!p_)
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
}

WipedBuffer::~WipedBuffer()
{
    if (p_)
        explicit_bzero(p_, cb_);
    std::free(p_);
}

}  // namespace kivo::core::crypt

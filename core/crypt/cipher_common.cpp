#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "internal.h"
#include "kvlib_error.h"

namespace kivo::core::crypt {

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

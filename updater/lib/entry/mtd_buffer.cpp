// The flash driver keeps one transfer buffer for the whole write phase.
#include <cerrno>
#include <cstring>

#include "entry.h"
#include "kivo_cxx/log.h"
#include "platform_sys.h"
#include "progress/progress.h"

namespace {

int MtdBufferCall(int alloc, const char *what)
{
    if (PlatformMtdBufferCall(alloc) == 0)
        return 0;
    const int err = errno;
    KIVO_LOG(LOG_ERR, "fail to %s mtd driver buffer, error = %d, %s", what, err, strerror(err));
    if (err == ENOSYS)
        return 0;  // a kernel without the call: nothing to allocate
    UPDTSetExtraMessage("Please reboot the system and upgrade immediately.");
    return -1;
}

}  // namespace

extern "C" int UPDTAllocMtdBuffer(void)
{
    return MtdBufferCall(1, "malloc");
}

extern "C" int UPDTFreeMtdBuffer(void)
{
    return MtdBufferCall(0, "free");
}

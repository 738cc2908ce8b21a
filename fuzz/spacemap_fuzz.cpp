// The space mapping file, any bytes: the reader gives -1 or a chain as long
// as its count, every text terminated and every logical volume inside the
// group it hangs on.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_space.h"

namespace {

bool Terminated(const char* s, size_t cb)
{
    return std::memchr(s, '\0', cb) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ::mkdir("/tmp/space", 0755);
    const int fd = ::open(SZF_SPACE_MAPPING, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size))
        std::abort();
    ::close(fd);
    PSPACE_INFO list = nullptr;
    const int n = KIVOSpaceMapFileParse(SZF_SPACE_MAPPING, &list);
    int count = 0;
    for (PSPACE_INFO s = list; s; s = s->pNext, ++count) {
        if (!Terminated(s->szPath, sizeof s->szPath) || !Terminated(s->szReference, sizeof s->szReference) ||
            !Terminated(s->szContainerPath, sizeof s->szContainerPath))
            std::abort();
        for (PRAID_LIST r = s->pRaids; r; r = r->pNext)
            if (!r->pInfo || !Terminated(r->pInfo->szUUID, sizeof r->pInfo->szUUID))
                std::abort();
        if (!s->pVg)
            continue;
        for (PLVM_LV_INFO lv = s->pVg->pLVList; lv; lv = lv->pNext)
            if (!Terminated(lv->szMapperPath, sizeof lv->szMapperPath) ||
                std::strncmp(lv->szPath, s->pVg->szPath, std::strlen(s->pVg->szPath)) != 0)
                std::abort();
    }
    if ((n < 0 && list) || (n >= 0 && n != count))
        std::abort();
    KIVOSpaceInfoListFree(list);
    return 0;
}

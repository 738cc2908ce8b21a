// The space mapping file, any bytes: the reader gives -1 or a chain as long
// as its count, every text terminated and every logical volume inside the
// group it hangs on.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/driver/setup.h"
#include "kivo_space.h"

namespace {

bool Terminated(const char* s, size_t cb)
{
    return std::memchr(s, '\0', cb) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Write(SZF_SPACE_MAPPING, {reinterpret_cast<const char*>(data), size});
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

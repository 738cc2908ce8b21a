// The pool metadata area, any bytes: opening refuses or reads a header,
// lookups and the enumeration end (a counts field far beyond the area ends in
// a short read), found values are terminated, and an add followed by a get
// finds what was added.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "fuzz/driver/setup.h"
#include "kivo_pool_meta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Write("/dev/vg1/" POOL_META_AREA_NAME, {reinterpret_cast<const char*>(data), size});
    char buf[1100] = "";
    const POOL_META_QUERY byKey = {"volume_1", nullptr}, byValue = {nullptr, "lun"};
    if (KIVOSpacePoolMetaGet("/dev/vg1", &byKey, buf, sizeof buf) == 0 &&
        KIVOSpacePoolMetaGet("/dev/vg1", &byValue, buf, sizeof buf) == 0 && !std::memchr(buf, '\0', sizeof buf))
        std::abort();
    PKVLIBSZHASH hash = KVLIBCSzHashAlloc(1024);
    KIVOSpacePoolMetaEnum("/dev/vg1", &hash);
    KVLIBCSzHashFree(hash);
    POOL_META meta = {};
    POOL_META_OPERATOR ops = {};
    if (KIVOSpacePoolMetaOpen("/dev/vg1", O_RDWR, &meta, &ops) == 0) {
        if (meta.counts < 64 && ops.pfnAdd(&meta, "fuzz_key", "fuzz value") == 0) {
            char v[64] = "";
            if (ops.pfnGetByKey(&meta, "fuzz_key", v, sizeof v) != 1 || std::strcmp(v, "fuzz value") != 0)
                std::abort();
        }
        KIVOSpacePoolMetaClose(&meta);
    }
    return 0;
}

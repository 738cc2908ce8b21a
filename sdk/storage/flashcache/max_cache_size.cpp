/*
 * Works out the largest cache, in KiB, for a pair of devices. The configured maximum and both
 * device sizes set a limit, which is then lowered if the cache would need more memory than the
 * budget allows.
 */
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_space.h"
#include "kivo_system.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

namespace kivo::storage::flashcache {

namespace {

uint64_t SizeKB(const char* szDev)
{
    unsigned long long bytes = 0;
    if (!szDev || KIVOSpaceDeviceSizeGet(szDev, &bytes) != 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to get size of [%s]", szDev ? szDev : "");
        return 0;
    }
    return bytes >> 10;
}

// A defaults key read as a whole number; false when absent or not one.
bool DefaultNumber(const char* szKey, uint64_t& value)
{
    char buf[64] = "";
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, szKey, buf, sizeof buf, 0) <= 0 || !buf[0])
        return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(buf, &end, 10);
    // Text left after the digits, as in "10GB", is refused. A leading minus needs its own check
    // because strtoull would wrap "-5" round to a huge value.
    if (*end || buf[0] == '-')
        return false;
    value = v;
    return true;
}

}  // namespace

uint64_t MaxCacheKB(const char* szCacheDev, const char* szBackingDev)
{
    const uint64_t a = SizeKB(szCacheDev);
    const uint64_t b = SizeKB(szBackingDev);
    uint64_t gb = 0;
    // Shifting by 20 turns GiB into KiB: 100 becomes 104857600. A limit of 0 means no configured
    // maximum.
    uint64_t limit = DefaultNumber("max_cache_gb", gb) ? gb << 20 : 0;
    if (limit == 0 || limit > b)
        limit = b;
    if (limit == 0 || limit > a)
        limit = a;

    // The memory check only ever lowers the limit; anything missing skips it.
    Library lib;
    auto ramNeed = FCACHE_SYM(lib, KIVOFlashCacheRamNeedGet);
    auto byMem = ramNeed ? FCACHE_SYM(lib, KIVOFlashCacheCountByMemSize) : nullptr;
    if (!ramNeed || !byMem)
        return limit;
    FLASHCACHE_RAM_NEED need;
    std::memset(&need, 0, sizeof need);
    if (ramNeed(limit << 10, FLASHCACHE_BLOCK_SIZE, 0, &need) < 0)
        return limit;
    uint64_t factor = 0;
    // A factor of 0 also falls back to 4, which keeps the division below defined.
    if (!DefaultNumber("mem_for_cache_factor", factor) || factor == 0)
        factor = 4;
    SYSTEM_MEM_INFO mem = {};
    if (KIVOSystemMemInfoGet(&mem) != 0)
        return limit;
    // With 8 GiB free, buffered and cached and a factor of 4, the budget is 2 GiB.
    const uint64_t budget =
        (static_cast<uint64_t>(mem.ulFree) + mem.ulBuffer + mem.ulCached) * 1024 / factor;
    uint64_t served = 0;
    if (byMem(budget, FLASHCACHE_BLOCK_SIZE, 0, &served) < 0)
        return limit;
    if (need.ullRamBytes > budget && (served >> 10) < limit)
        limit = served >> 10;
    return limit;
}

}  // namespace kivo::storage::flashcache

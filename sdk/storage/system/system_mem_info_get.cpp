/*
 * Fills four memory figures from /proc/meminfo, in the kB the kernel prints there. Each line is
 * tried against the keys not yet found, so the order of the lines does not matter.
 */
#include <cstdio>
#include <cstring>

#include "../util/internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_system.h"

extern "C" int KIVOSystemMemInfoGet(PSYSTEM_MEM_INFO pInfo)
{
    if (!pInfo) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, "cat %s", "/proc/meminfo");
    kivo::UniquePipe p(::popen(cmd, "r"));
    if (!p) {
        KIVO_LOG(LOG_ERR, "Fail to read meminfo");
        return -1;
    }
    // Matched by key: kernels put other lines (MemAvailable) among these.
    const struct {
        const char *format;
        unsigned long *field;
    } keys[] = {{"MemTotal: %lu", &pInfo->ulTotal},
                {"MemFree: %lu", &pInfo->ulFree},
                {"Buffers: %lu", &pInfo->ulBuffer},
                {"Cached: %lu", &pInfo->ulCached}};
    bool seen[4] = {};
    for (char line[256]; std::fgets(line, sizeof line, p.get());) {
        for (size_t i = 0; i < 4; ++i) {
            unsigned long v = 0;
            // The format must match from the start of the line, so "SwapCached:" is not taken for
            // "Cached:". The first match of a key wins.
            if (!seen[i] && std::sscanf(line, keys[i].format, &v) == 1) {
                *keys[i].field = v;
                seen[i] = true;
            }
        }
    }
    return 0;
}

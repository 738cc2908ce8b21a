/*
 * Finds the disks of one port kind in /sys/block. The kind chooses a glob pattern, and each match
 * is then classified by KIVOExternalDiskPortCheck and kept if the kinds agree. The second step is
 * needed because five kinds share the "sd" pattern.
 */
#include <cstdio>
#include <glob.h>

#include "../util/internal.h"
#include "internal.h"

namespace kivo::storage {

int PortEnumNames(DISK_PORT_TYPE type, std::vector<std::string>* names, bool* pFound)
{
    *pFound = false;
    char szPattern[128];
    switch (type) {
    case DISK_PORT_TYPE_INTERNAL:
    case DISK_PORT_TYPE_ESATA:
    case DISK_PORT_TYPE_EBOX:
    case DISK_PORT_TYPE_USB:
    case DISK_PORT_TYPE_CACHE:
        std::snprintf(szPattern, sizeof szPattern, "/sys/block/%s*", "sd");
        break;
    case DISK_PORT_TYPE_BOOT:
        std::snprintf(szPattern, sizeof szPattern, "/sys/block/%s", "kivoboot");
        break;
    case DISK_PORT_TYPE_ISD:
        std::snprintf(szPattern, sizeof szPattern, "/sys/block/%s*", "isd");
        break;
    // Kinds without a pattern, DISK_PORT_TYPE_OTHER among them, are refused.
    default:
        KIVO_LOG(LOG_ERR, "disk port type doesn't exist");
        return -1;
    }
    glob_t g{};
    const int r = ::glob(szPattern, 0, nullptr, &g);
    // Frees the glob result on every return below, the error returns included.
    struct Free {
        glob_t* g;
        ~Free() { globfree(g); }
    } guard{&g};
    if (r == GLOB_NOMATCH)
        return 0;
    if (r == GLOB_ABORTED) {
        KIVO_LOG(LOG_ERR, "read error :%s", szPattern);
        return -1;
    }
    if (r == GLOB_NOSPACE) {
        KIVO_LOG(LOG_ERR, "out of memory to alloc glob function when looking for:%s", szPattern);
        return -1;
    }
    if (r != 0)
        return -1;
    *pFound = g.gl_pathc > 0;
    for (size_t i = 0; i < g.gl_pathc; ++i) {
        const std::string_view name = BaseName(g.gl_pathv[i]);
        const std::string copy(name);
        // With only USB disks present, a search for internal ones sets *pFound but adds no name.
        // Names are appended, so earlier contents of the vector stay.
        if (KIVOExternalDiskPortCheck(copy.c_str()) == type)
            names->push_back(copy);
    }
    return 0;
}

}  // namespace kivo::storage

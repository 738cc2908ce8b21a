/*
 * Writes the disks of one port kind into a buffer, each name followed by a blank. Names that no
 * longer fit are left out and the result is still 0. If the search pattern matches nothing, the
 * buffer is not touched.
 */
#include <cstring>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_external.h"

extern "C" int KIVOExternalDiskPortEnumSimple(DISK_PORT_TYPE type, char *szBuf, int cbBuf)
{
    if (type == DISK_PORT_TYPE_UNKNOWN || !szBuf || cbBuf <= 0) {
        KIVO_LOG(LOG_ERR, "return buf can not be NULL");
        return -1;
    }
    std::vector<std::string> names;
    bool found = false;
    if (kivo::storage::PortEnumNames(type, &names, &found) != 0)
        return -1;
    if (!found)
        return 0;
    // The zeros also end the string: "sda " and "sdb " need 9 bytes, and with 8 only "sda " is
    // written.
    std::memset(szBuf, 0, static_cast<size_t>(cbBuf));
    size_t used = 0;
    for (const auto &name : names) {
        // Whole names only: a cut one would name another disk.
        if (used + name.size() + 1 >= static_cast<size_t>(cbBuf))
            break;
        std::memcpy(szBuf + used, name.data(), name.size());
        used += name.size();
        szBuf[used++] = ' ';
    }
    return 0;
}

#include <cstdint>
#include <cstring>

#include "kivo_disk.h"
#include "kvlib_error.h"

// The name is everything up to the first digit 1 to 9, so a 0 stays part of
// it: md0 has no partition number, md10 is md and 10.
extern "C" int KIVODiskPartitionNumGet(const char *szPartPath, char *szDiskName, int cbDiskName)
{
    if (!szPartPath || !szDiskName || cbDiskName <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::memset(szDiskName, 0, static_cast<size_t>(cbDiskName));
    const size_t len = std::strlen(szPartPath);
    const size_t cap = static_cast<size_t>(cbDiskName) - 1;
    size_t k = 0;
    while (k < len && k < cap && !(szPartPath[k] >= '1' && szPartPath[k] <= '9'))
        ++k;
    if (k == 0)
        return -1;
    std::memcpy(szDiskName, szPartPath, k);
    if (k == len)
        return 0;
    // The number must follow at once (a name cut by the buffer has none).
    // 64 bits on every board: a 32-bit long would wrap before the check below.
    int64_t value = 0;
    size_t i = k;
    if (!(szPartPath[i] >= '0' && szPartPath[i] <= '9'))
        return -1;
    for (; i < len && szPartPath[i] >= '0' && szPartPath[i] <= '9'; ++i) {
        value = value * 10 + (szPartPath[i] - '0');
        if (value > 0x7FFFFFFF)
            return -1;
    }
    return static_cast<int>(value);
}

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// The list must describe the flash it comes from: eight partitions of whole
// units within the 967, each holding no more data than it has room for.
// Anything else would plan writes past the flash or into a neighbour.
bool Plausible(const KIVOMTD_FIXED_PART* pParts)
{
    uint64_t total = 0;
    for (int i = 0; i < KIVOMTD_FIXED_PARTS; ++i) {
        const KIVOMTD_FIXED_PART& p = pParts[i];
        if (p.size == 0 || p.size % UPDT_MSYS_UNIT_SIZE != 0 || p.datalen > p.size)
            return false;
        total += p.size;
    }
    return total <= uint64_t{UPDT_MSYS_UNITS} * UPDT_MSYS_UNIT_SIZE;
}

}  // namespace

extern "C" int UPDTMSysGetPartitionInfo(FIS_IMAGE_DESC aEntries[UPDT_MSYS_PARTS])
{
    static_assert(UPDT_MSYS_PARTS == KIVOMTD_FIXED_PARTS, "one record per partition of the driver");
    if (!aEntries) {
        KIVO_LOG_FN(LOG_ERR, "parameter error ");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    updt::flash::FlashFd fd(PlatformFlashOpen(SZ_UPDT_MSYS_DEVICE, O_RDWR));
    if (!fd) {
        KIVO_LOG_FN(LOG_ERR, "fail to open /dev/mtd0, errno = %d", errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // Zero first: what a short answer leaves out reads as empty partitions.
    KIVOMTD_FIXED_PART parts[KIVOMTD_FIXED_PARTS] = {};
    if (PlatformFlashGetFixedParts(fd.get(), parts) != 0) {
        KIVO_LOG_FN(LOG_ERR, "fail to get partition information, errno = %d", errno);
        KVLIBC_ERR_SET(ERR_IO);
        return -1;
    }
    if (!Plausible(parts)) {
        KIVO_LOG_FN(LOG_ERR, "fail to get partition information, errno = %d", EINVAL);
        for (int i = 0; i < KIVOMTD_FIXED_PARTS; ++i)
            KIVO_LOG_FN(LOG_ERR, "partition %d: size 0x%08X, data length 0x%08X", i, parts[i].size,
                        parts[i].datalen);
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    uint32_t base = 0;
    for (int i = 0; i < UPDT_MSYS_PARTS; ++i) {
        FIS_IMAGE_DESC& e = aEntries[i];
        std::memset(&e, 0, sizeof e);
        const char* szName = i < gPatchEntryCount && i < UPDT_MAX_PATCH_ROWS ? gPatchTable[i].szName : nullptr;
        if (szName)
            std::strncpy(e.name, szName, sizeof e.name);
        e.flash_base = base;
        e.size = parts[i].size;
        e.data_length = parts[i].datalen;
        base += parts[i].size;
    }
    return UPDT_MSYS_PARTS;
}

/*
 * Hands out the fixed patch file names as one block of equal slots: name i starts at i *
 * KIVO_PATCH_FILE_SLOT.
 */
#include <cstring>

#include "../util/internal.h"
#include "kivo_system.h"

namespace {

const char kPatchFiles[KIVO_PATCH_FILE_COUNT][KIVO_PATCH_FILE_SLOT] = {"zImage", "rd.bin", "updater", "VERSION"};

}  // namespace

extern "C" int KIVOSystemPatchFileGet(char *szBuf, int cbBuf, int *pCount)
{
    if (!szBuf || !pCount || cbBuf <= 0) {
        KIVO_LOG(LOG_ERR, "parameter cannot be NULL");
        return -1;
    }
    // No more than the table is copied; the rest of a larger buffer stays as it was.
    const size_t n = static_cast<size_t>(cbBuf) < sizeof kPatchFiles ? static_cast<size_t>(cbBuf) : sizeof kPatchFiles;
    std::memcpy(szBuf, kPatchFiles, n);
    *pCount = KIVO_PATCH_FILE_COUNT;
    return 0;
}

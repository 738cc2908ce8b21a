#include <cstdlib>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int UPDTReadPartitionInfo(const char* szDevice, FIS_IMAGE_DESC** ppEntries, int* pCount)
{
    if (!szDevice || !ppEntries || !pCount) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *ppEntries = nullptr;
    *pCount = 0;
    int bytes = 0;
    if (!updt::flash::WithAttempts([&] {
            return KIVOMTDGetPartitionInfo(szDevice, nullptr, 0, &bytes) < 0 ? -1 : 0;
        }))
        return -1;
    kivo::CPtr<FIS_IMAGE_DESC> entries(
        static_cast<FIS_IMAGE_DESC*>(std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1)));
    if (!entries) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -2;
    }
    int count = -1;
    const auto read = [&] {
        int cb = 0;
        count = KIVOMTDGetPartitionInfo(szDevice, entries.get(), bytes, &cb);
        return count < 0 ? -1 : 0;
    };
    // An empty directory gives a buffer of no size, which the read refuses
    // as it always did: no fault to ride out there.
    if (bytes == 0 ? read() != 0 : !updt::flash::WithAttempts(read))
        return -1;
    *ppEntries = entries.release();
    *pCount = count;
    return 0;
}

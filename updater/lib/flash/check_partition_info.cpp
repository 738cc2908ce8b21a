#include <algorithm>
#include <cstdint>
#include <string>
#include <strings.h>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// The first of entries [0, before) named szName (without regard to case), or -1.
int Find(const char* szName, const FIS_IMAGE_DESC* pEntries, int before)
{
    for (int i = 0; i < before; ++i)
        if (strcasecmp(updt::flash::EntryName(pEntries[i]).c_str(), szName) == 0)
            return i;
    return -1;
}

// Whether the package writes the partition name from an image of its own.
bool PackageWrites(const std::string& name)
{
    for (int i = 0; i < gPatchEntryCount && i < UPDT_MAX_PATCH_ROWS && gPatchTable[i].szName; ++i)
        if (strcasecmp(gPatchTable[i].szName, name.c_str()) == 0)
            return updt::flash::RowInPackage(gPatchTable[i]);
    return false;
}

// Every entry of the directory as the flash can hold it: the resize, the
// erases and the writes of the run all trust these numbers.
bool Sound(const FIS_IMAGE_DESC* pEntries, int count, uint32_t erase)
{
    const int dir = Find(SZ_UPDT_FIS_DIRECTORY, pEntries, count);
    if (dir < 0) {
        KIVO_LOG_FN(LOG_ERR, "the flash directory lists no [%s]", SZ_UPDT_FIS_DIRECTORY);
        return false;
    }
    // The directory is the flash's last partition (the kernel numbers them by
    // address): nothing may reach past its end.
    const uint64_t flashEnd = uint64_t{pEntries[dir].flash_base} + pEntries[dir].size;
    std::vector<int> order;
    for (int i = 0; i < count; ++i) {
        const FIS_IMAGE_DESC& e = pEntries[i];
        const std::string name = updt::flash::EntryName(e);
        const uint64_t end = uint64_t{e.flash_base} + e.size;
        if (e.size == 0 || e.flash_base % erase != 0 || e.size % erase != 0) {
            KIVO_LOG_FN(LOG_ERR, "[%s] at 0x%08X, 0x%08X bytes, is no whole erase blocks of 0x%X",
                        name.c_str(), e.flash_base, e.size, erase);
            return false;
        }
        if (end > flashEnd) {
            KIVO_LOG_FN(LOG_ERR, "[%s] at 0x%08X, 0x%08X bytes, ends past the flash (0x%08llX)",
                        name.c_str(), e.flash_base, e.size, static_cast<unsigned long long>(flashEnd));
            return false;
        }
        if (Find(name.c_str(), pEntries, i) >= 0) {
            KIVO_LOG_FN(LOG_ERR, "[%s] is listed twice", name.c_str());
            return false;
        }
        if (e.data_length > e.size) {
            // The package's image replaces a data length that does not fit;
            // any other row would be planned from it.
            if (!PackageWrites(name)) {
                KIVO_LOG_FN(LOG_ERR, "[%s] holds 0x%08X bytes of data in 0x%08X bytes", name.c_str(),
                            e.data_length, e.size);
                return false;
            }
            KIVO_LOG_FN(LOG_WARNING,
                        "[%s] holds 0x%08X bytes of data in 0x%08X bytes; its new image replaces them",
                        name.c_str(), e.data_length, e.size);
        }
        order.push_back(i);
    }
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return pEntries[a].flash_base < pEntries[b].flash_base; });
    for (size_t k = 1; k < order.size(); ++k) {
        const FIS_IMAGE_DESC& lo = pEntries[order[k - 1]];
        const FIS_IMAGE_DESC& hi = pEntries[order[k]];
        if (uint64_t{lo.flash_base} + lo.size > hi.flash_base) {
            KIVO_LOG_FN(LOG_ERR, "[%s] and [%s] overlap", updt::flash::EntryName(lo).c_str(),
                        updt::flash::EntryName(hi).c_str());
            return false;
        }
    }
    for (int i = 0; i < gPatchEntryCount && i < UPDT_MAX_PATCH_ROWS && gPatchTable[i].szName; ++i) {
        const UPDT_PATCH_ENTRY& row = gPatchTable[i];
        if (updt::flash::RowInPackage(row) && Find(row.szName, pEntries, count) < 0) {
            KIVO_LOG_FN(LOG_ERR, "the package holds [%s] for [%s], which the flash directory lacks",
                        row.szFile, row.szName);
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int UPDTCheckPartitionInfo(const FIS_IMAGE_DESC* pEntries, int count)
{
    if (!pEntries || count <= 0) {
        KIVO_LOG_FN(LOG_ERR, "parameter error ");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    uint32_t erase = 0;
    if (!updt::flash::DirectoryEraseSize(KIVO_LOG_SITE, &erase))
        return -1;
    if (!Sound(pEntries, count, erase)) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}

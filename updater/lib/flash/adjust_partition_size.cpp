/*
 * Makes up block shortages in the partition table by taking spare blocks from other rows, then
 * turns the net changes into new start addresses and sizes. The first pass settles balance and
 * delta without touching addresses; the second carries a running shift down the table, so it
 * relies on rows being in address order.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// The movable row with the most spare blocks (the first among equals), or -1.
int PickDonor(const UPDT_PATCH_ENTRY* pRows, int count, int taker)
{
    int donor = -1;
    for (int j = 0; j < count && pRows[j].szName; ++j) {
        if (j == taker || IsFixedPartition(pRows[j].szName) || updt::flash::IsBootLoaderRow(pRows[j]))
            continue;
        if (donor < 0 || pRows[j].balance > pRows[donor].balance)
            donor = j;
    }
    return donor;
}

}  // namespace

extern "C" int ErrUPDTAdjustPartitionSize(UPDT_PATCH_ENTRY* pRows, int count)
{
    if (!pRows || count <= 0) {
        KIVO_LOG_FN(LOG_ERR, "parameter error ");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A failure here returns with the blocks moved so far still booked in the rows.
    for (int i = 0; i < count && pRows[i].szName; ++i) {
        while (pRows[i].balance < 0) {
            // A fixed partition would take blocks it can never use.
            const int donor = IsFixedPartition(pRows[i].szName) ? -1 : PickDonor(pRows, count, i);
            if (donor < 0 || pRows[donor].balance <= 0) {
                KIVO_LOG_FN(LOG_ERR, "negative balance");
                KVLIBC_ERR_SET(ERR_NO_SPACE);
                return -1;
            }
            // Both counters move together, so the table's total delta stays the same: what one row
            // gains its donor loses.
            --pRows[donor].balance;
            --pRows[donor].delta;
            ++pRows[i].balance;
            ++pRows[i].delta;
        }
    }
    int shift = 0;
    for (int i = 0; i < count && pRows[i].szName; ++i) {
        UPDT_PATCH_ENTRY& row = pRows[i];
        if (IsFixedPartition(row.szName))
            continue;
        if (shift != 0 || row.delta != 0) {
            // A negative shift works through unsigned wraparound: with 0x10000-byte blocks, -2
            // becomes 0xFFFE0000, and adding that lowers start by 0x20000.
            row.start += static_cast<uint32_t>(shift) * gEraseBlockSize;
            row.size += static_cast<uint32_t>(row.delta) * gEraseBlockSize;
            row.fneedupdate = 1;
            // Deltas of +2, 0, -2 move the second and third rows up two blocks; the shift is then
            // 0 again and later unchanged rows are left alone.
            shift += row.delta;
        }
    }
    return 0;
}

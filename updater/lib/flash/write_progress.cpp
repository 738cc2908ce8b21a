/*
 * Maps the bytes done onto the range 60 to 100 and reports them as stage 'P', only when the value
 * has changed.
 */
#include <algorithm>

#include "internal.h"
#include "progress/progress.h"

namespace updt::flash {
namespace {

// -1 lies outside 60 to 100, so the first call after a reset writes.
int gLastProgress = -1;

}  // namespace

void WriteProgress()
{
    // The cap on gDoneBytes keeps the value within 100: 50 of 200 bytes give 60 + 10 = 70. A zero
    // total gives 60 instead of a division by zero.
    const int value =
        gTotalBytes == 0 ? 60
                         : 60 + static_cast<int>(std::min<uint64_t>(gDoneBytes, gTotalBytes) * 40 / gTotalBytes);
    if (value == gLastProgress)
        return;
    gLastProgress = value;
    UPDTSetProgress('P', value);
}

void ResetProgress()
{
    gLastProgress = -1;
}

}  // namespace updt::flash

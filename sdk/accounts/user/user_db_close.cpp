/*
 * Closes each slot's file, then frees the handle; null is ignored.
 */
#include <cstdlib>

#include "internal.h"

extern "C" void KIVOUserDBClose(PKIVOUSERDB pDb)
{
    if (!pDb)
        return;
    for (int s = 0; s < kivo::user::kSlots; ++s)
        KVLIBCBdbClose(kivo::user::SlotOf(pDb, kivo::user::Slot(s)));
    std::free(pDb);
}

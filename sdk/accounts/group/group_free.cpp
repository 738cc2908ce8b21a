/*
 * Frees a group with a single call, so its name and members must lie in the same block.
 */
#include <cstdlib>

#include "internal.h"

extern "C" void KIVOGroupFree(PKIVOGROUP pGroup)
{
    std::free(pGroup);
}

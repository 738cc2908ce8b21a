/*
 * Releases a share with one free, as KIVOShareDBUnPack keeps strings inside the struct's block.
 */
#include <cstdlib>

#include "kivo_share.h"

extern "C" void KIVOShareFree(PKIVOSHARE pShare)
{
    std::free(pShare);
}

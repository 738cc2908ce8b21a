/*
 * Closes the library behind the shared handle and resets it to null, so that no later lookup uses
 * a closed library.
 */
#include "internal.h"
#include "kivo_vspace.h"

extern "C" void KIVOSpaceDlClose(void)
{
    void*& handle = kivo::storage::space::DlHandle();
    KIVOVirtualSpaceImplementLibClose(handle);
    handle = nullptr;
}

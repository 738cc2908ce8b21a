/*
 * Looks up library symbols through one handle shared by the whole process, the same one that
 * KIVOSpaceDlClose closes.
 */
#include "internal.h"
#include "kivo_vspace.h"

namespace kivo::storage::space {

// Returned by reference so that lookup and close change the same pointer.
void*& DlHandle()
{
    static void* handle = nullptr;
    return handle;
}

}  // namespace kivo::storage::space

extern "C" void* KIVOSpaceDlSymGet(const char* szLibrary, const char* szSymbol)
{
    return KIVOVirtualSpaceImplementSymGet(&kivo::storage::space::DlHandle(), szLibrary, szSymbol);
}

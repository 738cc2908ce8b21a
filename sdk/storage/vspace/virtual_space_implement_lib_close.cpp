/*
 * Closes a library handle opened with dlopen, passing over NULL.
 */
#include <dlfcn.h>

#include "kivo_vspace.h"

extern "C" void KIVOVirtualSpaceImplementLibClose(void* pHandle)
{
    if (pHandle)
        ::dlclose(pHandle);
}

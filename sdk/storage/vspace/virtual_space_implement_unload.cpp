/*
 * Unloads one layer through DropLayer, the frame shared with the delete operation, passing this
 * call's place in the source.
 */
#include "internal.h"

extern "C" int KIVOVirtualSpaceImplementUnload(int type, const char* szLayerDev, PSPACE_INFO pSpace,
                                               PKVLIBSZHASH* ppHash, char* szOut, int cbOut)
{
    return kivo::storage::vspace::DropLayer(type, szLayerDev, pSpace, ppHash, szOut, cbOut, true, __FILE_NAME__,
                                            __LINE__);
}

#include "kivo_vspace.h"
#include "kvlib_exec.h"

extern "C" int KIVOVirtualSpaceLayerArchive(void)
{
    // Only a copy program that cannot run counts; its own status does not.
    const int st = KVLIBCExec("/bin/cp", "-f", SZF_VSPACE_LAYER_STATUS, SZF_VSPACE_LAYER_ARCHIVE, nullptr);
    return st < 0 || st == 255 ? -1 : 0;
}

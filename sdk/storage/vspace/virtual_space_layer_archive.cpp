#include "kivo_cxx/file_sync.h"
#include "kivo_vspace.h"
#include "kvlib_exec.h"

extern "C" int KIVOVirtualSpaceLayerArchive(void)
{
    // Only a copy program that cannot run counts; its own status does not.
    const int st = KVLIBCExec("/bin/cp", "-f", SZF_VSPACE_LAYER_STATUS, SZF_VSPACE_LAYER_ARCHIVE, nullptr);
    if (st < 0 || st == 255)
        return -1;
    // cp syncs nothing: the archive is what the next boot reads back.
    kivo::SyncFileSystemOf(SZF_VSPACE_LAYER_ARCHIVE);
    return 0;
}

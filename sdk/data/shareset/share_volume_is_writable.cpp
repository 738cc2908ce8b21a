/*
 * Tells whether the volume behind a path can take shares: 1 for yes, 0 for no. 0 covers a failed
 * lookup, an unmounted volume and a read-only one, and the last two set their own error code.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_mount_vol.h"

namespace kivo::shareset {

int ShareVolumeIsWritable(const char *szPath)
{
    KIVOVOLINFOLIST info{};
    if (KIVOMountVolInfoGet(szPath, &info) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOMountVolInfoGet() failed" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return 0;
    }
    // Tested before the kind, so an external disk that is not mounted is still refused.
    if (!info.blMounted) {
        KVLIBC_ERR_SET(ERR_VOLUME_NOT_MOUNTED);
        return 0;
    }
    // External disks take shares whatever their write flag says.
    if (info.blWritable || info.kind == KIVO_VOL_KIND_USB || info.kind == KIVO_VOL_KIND_SATA)
        return 1;
    KVLIBC_ERR_SET(ERR_READ_ONLY_FS);
    return 0;
}

}  // namespace kivo::shareset

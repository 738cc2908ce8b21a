/*
 * Fills one record for the volume that holds a given path. USB and SATA paths are answered
 * straight from the file system mounted at the path's first two components or first one; other
 * paths are looked up by their first component in the full list from KIVOMountVolInfoEnum. The
 * record is copied into the caller's block, which is written only on success.
 */
#include <cstring>
#include <string>
#include <syslog.h>

#include "../../storage/util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_fs.h"
#include "kivo_space.h"
#include "kvlib_error.h"

using namespace kivo::storage;

namespace {

// The first n components of an absolute path ("/volumeUSB1/usbshare/x", 2:
// "/volumeUSB1/usbshare"); false when it has fewer.
bool CutComponents(std::string_view path, int n, std::string *pOut)
{
    // Marks the end of the part accepted so far. In the example above it goes from 0 to 11 and
    // then 20. An empty component, as in "/a//b", fails, and *pOut then keeps its old value.
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        if (at >= path.size() || path[at] != '/' || at + 1 >= path.size() || path[at + 1] == '/')
            return false;
        const size_t next = path.find('/', at + 1);
        at = next == std::string_view::npos ? path.size() : next;
    }
    *pOut = std::string(path.substr(0, at));
    return true;
}

int ExternalVolume(const char *szPath, const VOL_PATH_INFO &vol, PKIVOVOLINFOLIST pOut)
{
    std::string mount;
    PFS_INFO fs = nullptr;
    int found = 0;
    // The deeper directory is tried first, since a partition may be mounted below the volume
    // directory; for "/volumeUSB1" alone only the second round queries.
    for (int n = 2; n >= 1 && !fs; --n) {
        if (!CutComponents(szPath, n, &mount))
            continue;
        found = FSInfoGet(mount.c_str(), &fs);
    }
    kivo::BlockOwner<FS_INFO, FSInfoFree> owner(fs);
    // Holds the result of the last query, so an error at two components is forgotten when one
    // component succeeds.
    if (found < 0) {
        KIVO_LOG(LOG_ERR, "Failed to FSInfoGet (%s)", mount.c_str());
        KVLIBC_ERR_SET(ERR_NO_RECORD);
        return -1;
    }
    if (!fs) {
        KVLIBC_ERR_SET(ERR_NO_RECORD);
        return -1;
    }
    std::memset(pOut, 0, sizeof *pOut);
    pOut->volNum = vol.number;
    pOut->kind = vol.kind;
    pOut->diskLocation = SPACE_DISK_EXTERNAL;
    pOut->fsType = fs->fsType;
    pOut->ullAvail = fs->ullAvail;
    pOut->ullTotal = fs->ullTotal;
    CopyCut(pOut->szDevice, sizeof pOut->szDevice, fs->szDevice);
    pOut->blMounted = 1;
    CopyCut(pOut->szMountPath, sizeof pOut->szMountPath, mount);
    pOut->blWritable = fs->access == FS_ACCESS_RW;
    return 0;
}

}  // namespace

extern "C" int KIVOMountVolInfoGet(const char *szPath, PKIVOVOLINFOLIST pOut)
{
    if (!szPath || szPath[0] != '/' || !pOut) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    VOL_PATH_INFO vol;
    if (KIVOVolumePathParse(szPath, &vol) != 1) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (vol.kind == KIVO_VOL_KIND_USB || vol.kind == KIVO_VOL_KIND_SATA)
        return ExternalVolume(szPath, vol, pOut);
    std::string volume;
    if (!CutComponents(szPath, 1, &volume)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Null asks for all volumes, as the wanted one may be anywhere in the list. If the enumeration
    // fails, the loop finds nothing and the error set is ERR_NO_RECORD.
    PKIVOVOLINFOLIST list = KIVOMountVolInfoEnum(nullptr);
    for (PKIVOVOLINFOLIST p = list; p; p = p->pNext) {
        if (volume == p->szMountPath) {
            *pOut = *p;
            // The copied link points into the list freed next.
            pOut->pNext = nullptr;
            KIVOMountVolInfoListFree(list);
            return 0;
        }
    }
    KIVOMountVolInfoListFree(list);
    KVLIBC_ERR_SET(ERR_NO_RECORD);
    return -1;
}

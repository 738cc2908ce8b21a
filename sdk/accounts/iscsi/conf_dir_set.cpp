/*
 * Points the whole process at another folder for the iSCSI files; null goes back to the default,
 * and a relative or empty path is refused.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOISCSIConfDirSet(const char *szDir)
{
    if (szDir && szDir[0] != '/') {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        kivo::iscsi::Folder() = szDir ? szDir : SZD_ISCSI_CONF;
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    return 0;
}

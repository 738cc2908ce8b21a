/*
 * Maps a file system name to its index in g_rgszKivoFSTypeName, matching case exactly; null or
 * unknown names give -1.
 */
#include <cstring>

#include "../util/internal.h"
#include "kivo_fs.h"

extern "C" int KIVOFSGetFSIdByName(const char *szName)
{
    for (int id = 0; szName && id < FS_TYPE_COUNT; ++id)
        if (std::strcmp(szName, g_rgszKivoFSTypeName[id]) == 0)
            return id;
    KIVO_LOG(LOG_ERR, "%s is not valid file system name.", szName ? szName : "(null)");
    return -1;
}

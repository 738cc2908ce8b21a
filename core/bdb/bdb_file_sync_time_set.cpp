/*
 * Records the named file's current modification time, narrowed to 4 bytes, under the per-file key
 * that KVLIBCBdbFileSyncTimeGet reads.
 */
#include <cstring>
#include <sys/stat.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbFileSyncTimeSet(PKVLIBBDB pDb, const char *szFileName)
{
    using namespace kivo::core::bdb;
    if (!KVLIBC_CHECK_ARG(pDb, "((void *)0) != pDb") ||
        !KVLIBC_CHECK_ARG(szFileName, "NULL != szFileName"))
        return -1;
    // FileSyncKey cuts its key to 256 bytes, so unbounded names with the same beginning could
    // share one record.
    if (std::strlen(szFileName) > KVLIBBDB_FILE_NAME_MAX) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    struct stat st;
    if (stat(szFileName, &st) != 0) {
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
        return -1;
    }
    char key[256];
    const size_t cbKey = FileSyncKey(szFileName, key);
    return SetInt32(pDb, key, cbKey, static_cast<int32_t>(st.st_mtime));
}

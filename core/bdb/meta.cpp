#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"

namespace kivo::core::bdb {

size_t FileSyncKey(const char *szFileName, char (&buf)[256])
{
    std::snprintf(buf, sizeof buf, SZK_BDB_FILE_SYNC_TIME, szFileName);
    return std::strlen(buf) + 1;
}

int SetInt32(PKVLIBBDB pDb, const char *szKey, size_t cbKey, int32_t value)
{
    return KVLIBCBdbSet(pDb, szKey, cbKey, &value, sizeof value);
}

int GetInt32(PKVLIBBDB pDb, const char *szKey, size_t cbKey, int32_t *pValue)
{
    void *p = nullptr;
    size_t cb = 0;
    if (KVLIBCBdbGet(pDb, szKey, cbKey, &p, &cb) != 0) {
        std::free(p);
        return -1;
    }
    const bool ok = cb == sizeof *pValue;
    if (ok)
        std::memcpy(pValue, p, sizeof *pValue);
    std::free(p);
    if (!ok) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace kivo::core::bdb

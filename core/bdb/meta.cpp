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

namespace {

// The records of times and marks the library keeps about the file itself.
bool IsStamp(const void *pKey, size_t cbKey)
{
    static constexpr char kPrefix[] = "#KIVO@";
    return cbKey >= sizeof kPrefix - 1 && std::memcmp(pKey, kPrefix, sizeof kPrefix - 1) == 0;
}

}  // namespace

int BeforeChange(PKVLIBBDB pDb, const void *pKey, size_t cbKey)
{
    if (pDb->changed || IsStamp(pKey, cbKey))
        return 0;
    // A file without a time (a fresh build) vouches for nothing yet; the
    // caller's error state is kept when the look finds none.
    const int code = KVLIBCErrGet();
    const char *szFile = KVLIBCErrGetFile();
    const int line = KVLIBCErrGetLine();
    int32_t t = kNoSyncTime;
    const bool stamped = GetInt32(pDb, SZK_BDB_SYNC_TIME, sizeof SZK_BDB_SYNC_TIME - 1, &t) == 0;
    KVLIBCErrSet(code, szFile, line);
    if (stamped && t != kNoSyncTime &&
        (SetInt32(pDb, SZK_BDB_SYNC_TIME, sizeof SZK_BDB_SYNC_TIME - 1, kNoSyncTime) != 0 || KVLIBCBdbSync(pDb) != 0))
        return -1;
    pDb->changed = 1;
    return 0;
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

/*
 * Seeds the current-uid record in the uid database from the index line of the misc file, or from
 * LastId when that gives no usable value.
 */
#include <cstdint>

#include "internal.h"
#include "kvlib_error.h"

int UserDBNextUidBuild(PKVLIBBDB pUid, const char *szMiscPath)
{
    if (!pUid || !szMiscPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A device without the file yet counts from the uids in use.
    long long value = -1;
    if (!kivo::accounts::IndexLine(szMiscPath, SZ_UID_INDEX_MARK, &value))
        return -1;
    if ((value < KIVO_USER_UID_FIRST || value > KIVO_USER_UID_MAX) && !kivo::accounts::LastId(pUid, &value))
        return -1;
    const int32_t current = static_cast<int32_t>(value);
    // The value is stored as a raw four-byte integer, not text, and the key length leaves out the
    // terminator.
    if (KVLIBCBdbSet(pUid, SZK_USERDB_CURRENT_UID, sizeof SZK_USERDB_CURRENT_UID - 1, &current, sizeof current) != 0) {
        KVLIBC_ERR_SET(ERR_DB_PUT);
        return -1;
    }
    return 0;
}

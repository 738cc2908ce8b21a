#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "kvlib_error.h"

namespace {

struct Ctx {
    long long value = -1;
};

bool OneLine(void *pv, std::string &line, int)
{
    static const std::string prefix = std::string("#$") + SZ_UID_INDEX_MARK + "$";
    const size_t hash = line.find('#');
    if (hash == std::string::npos || line.compare(hash, prefix.size(), prefix) != 0)
        return true;
    const char *p = line.c_str() + hash + prefix.size();
    long long v = 0;
    const char *q = p;
    for (; std::isdigit(static_cast<unsigned char>(*q)) && v < 100000000; ++q)
        v = v * 10 + (*q - '0');
    if (q == p || *q != '$')
        return true;
    static_cast<Ctx *>(pv)->value = v;
    return false;  // the first complete index line wins
}

}  // namespace

int UserDBNextUidBuild(PKVLIBBDB pUid, const char *szMiscPath)
{
    if (!pUid || !szMiscPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    Ctx c;
    bool bMissing = false;
    // A device without the file yet counts from the uids in use.
    if (!kivo::user::ForEachLine(szMiscPath, OneLine, &c, &bMissing) && c.value < 0 && !bMissing)
        return -1;
    int32_t value;
    if (c.value >= KIVO_USER_UID_FIRST && c.value <= KIVO_USER_UID_MAX) {
        value = static_cast<int32_t>(c.value);
    } else {
        if (KVLIBCBdbCursorSetType(pUid, KVLIBBDB_CURSOR_LAST) != 0) {
            KVLIBC_ERR_SET(ERR_CONVERSION);
            return -1;
        }
        void *pKey = nullptr, *pData = nullptr;
        size_t cbKey = 0, cbData = 0;
        const int r = KVLIBCBdbCursorGet(pUid, 1, &pKey, &cbKey, &pData, &cbData);
        std::string key = r == 0 ? std::string(static_cast<char *>(pKey), strnlen(static_cast<char *>(pKey), cbKey))
                                 : std::string();
        KVLIBCBdbFree(pKey);
        KVLIBCBdbFree(pData);
        KVLIBCBdbCursorSetType(pUid, KVLIBBDB_CURSOR_NEXT);
        if (r != 0) {
            KVLIBC_ERR_SET(ERR_DB_GET);
            return -1;
        }
        char *end = nullptr;
        errno = 0;
        const unsigned long long last = std::strtoull(key.c_str(), &end, 10);
        if (errno != 0 || end == key.c_str() || *end != '\0') {
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
            return -1;
        }
        value = static_cast<int32_t>(last);
    }
    if (KVLIBCBdbSet(pUid, SZK_USERDB_CURRENT_UID, sizeof SZK_USERDB_CURRENT_UID - 1, &value, sizeof value) != 0) {
        KVLIBC_ERR_SET(ERR_DB_PUT);
        return -1;
    }
    return 0;
}

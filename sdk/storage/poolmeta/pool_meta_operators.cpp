// The operations of format version 1.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/szhash_set.h"
#include "kvlib_error.h"

namespace kivo::storage::poolmeta {
namespace {

// Walk's answer for the slot of szKey, with *pAt its offset when found.
int FindKey(const POOL_META& m, const char* szKey, long long* pAt)
{
    // Returns 1 when found, 0 when absent and -1 on a read failure; *pAt is set only for 1.
    return Walk(m, [&](unsigned slot, std::string_view key, std::string_view) {
        if (key != szKey)
            return false;
        *pAt = SlotOffset(slot);
        return true;
    });
}

// Writes the header again once the count has changed.
bool HeaderRewrite(PPOOL_META m)
{
    // KIVOSpacePoolMetaHeaderSet writes at the current file position, so the descriptor must be
    // moved back to the start first. Record access uses explicit offsets and does not depend on
    // that position.
    if (::lseek(m->fd, 0, SEEK_SET) != 0 || KIVOSpacePoolMetaHeaderSet(m) != 0) {
        STORAGE_LOG(LOG_ERR, "failed to set meta header");
        return false;
    }
    return true;
}

// Adds a record under a key that must not exist yet. One walk both looks for a duplicate and finds
// the slot to write. Returns 0 on success, unlike Set and Delete, which return 1.
int Add(PPOOL_META m, const char* szKey, const char* szValue)
{
    if (!m || !szKey || !szValue) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    long firstDeleted = -1;
    unsigned next = 0;
    const int w = Walk(*m, [&](unsigned, std::string_view key, std::string_view) { return key == szKey; },
                       &firstDeleted, &next);
    if (w < 0)
        return -1;
    if (w == 1) {
        KVLIBC_ERR_SET(ERR_KEY_EXISTS);
        return -1;
    }
    // A deleted slot is reused before the table grows. With "a" in slot 0, slot 1 deleted and "b"
    // in slot 2, the count is 2, firstDeleted is 1 and next is 3, so the record goes into slot 1.
    const unsigned slot = firstDeleted >= 0 ? static_cast<unsigned>(firstDeleted) : next;
    if (!WriteField(m->fd, SlotOffset(slot), szKey) ||
        !WriteField(m->fd, SlotOffset(slot) + POOL_META_FIELD_SIZE, szValue)) {
        STORAGE_LOG(LOG_ERR, "failed to write meta (%s,%s)", szKey, szValue);
        return -1;
    }
    // The count is raised after both fields are written, so the stored header does not count an
    // appended record whose write failed.
    ++m->counts;
    if (!HeaderRewrite(m))
        return -1;
    return 0;
}

// Copies the value of a key, cut to cbBuf - 1 characters. Returns 1 when found and 0 when absent,
// and then szBuf is left as it was.
int GetByKey(PPOOL_META m, const char* szKey, char* szBuf, int cbBuf)
{
    if (!m || !szKey || !szBuf || cbBuf <= 0) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return Walk(*m, [&](unsigned, std::string_view key, std::string_view value) {
        if (key != szKey)
            return false;
        std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%.*s", static_cast<int>(value.size()), value.data());
        return true;
    });
}

// The reverse lookup: copies the key of the first live record holding this value. Values are not
// kept unique, so later matches are not seen.
int GetByValue(PPOOL_META m, const char* szValue, char* szBuf, int cbBuf)
{
    if (!m || !szValue || !szBuf || cbBuf <= 0) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return Walk(*m, [&](unsigned, std::string_view key, std::string_view value) {
        if (value != szValue)
            return false;
        std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%.*s", static_cast<int>(key.size()), key.data());
        return true;
    });
}

// Replaces the value of an existing key in place and returns 1. A missing key gives 0 and is not
// added.
int Set(PPOOL_META m, const char* szKey, const char* szValue)
{
    if (!m || !szKey || !szValue) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    long long at = -1;
    const int w = FindKey(*m, szKey, &at);
    if (w != 1)
        return w;
    if (!WriteField(m->fd, at + POOL_META_FIELD_SIZE, szValue)) {
        STORAGE_LOG(LOG_ERR, "failed to write meta (%s,%s)", szKey, szValue);
        return -1;
    }
    return 1;
}

// Overwrites the key with the deleted marker, which makes Walk pass over the slot and lets Add
// reuse it. Other records keep their slots. Returns 1 when deleted, 0 when absent.
int Delete(PPOOL_META m, const char* szKey)
{
    if (!m || !szKey) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    long long at = -1;
    const int w = FindKey(*m, szKey, &at);
    if (w != 1)
        return w;
    // The value bytes stay as they were.
    if (!WriteField(m->fd, at, POOL_META_DELETED)) {
        STORAGE_LOG(LOG_ERR, "failed to delete meta (%s)", szKey);
        return -1;
    }
    // Walk stops after this many live records, so the count must drop with the marked one or it
    // would read on past the last.
    --m->counts;
    if (!HeaderRewrite(m))
        return -1;
    return 1;
}

int Enum(PPOOL_META m, PKVLIBSZHASH* ppHash)
{
    if (!m || !ppHash || !*ppHash) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    bool ok = true;
    const int w = Walk(*m, [&](unsigned, std::string_view key, std::string_view value) {
        ok = SzHashSetValue(ppHash, key, value) >= 0;
        // Stops at the first failed insert; Walk then returns 1, so the failure is carried out
        // through ok.
        return !ok;
    });
    return w < 0 || !ok ? -1 : 0;
}

}  // namespace

// Positional initialisation: the order has to match the members of POOL_META_OPERATOR.
const POOL_META_OPERATOR kOperatorsV1 = {Add, GetByKey, GetByValue, Set, Delete, Enum};

}  // namespace kivo::storage::poolmeta

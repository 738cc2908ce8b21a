#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/account_cache.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/err_state.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"

using namespace kivo::share;

namespace {

// "#" and the upper-cased name of a reserved section, with its NUL.
bool IsReservedKey(const void *pKey, size_t cbKey)
{
    const auto *k = static_cast<const char *>(pKey);
    for (const char *name : {"#GLOBAL", "#HOME", "#PRINTERS"})
        if (cbKey == std::strlen(name) + 1 && std::memcmp(k, name, cbKey) == 0)
            return true;
    return false;
}

// Formats every section of the cache in key order, the reserved sections,
// then the shares, into one text. false with the error state set.
bool FormatSections(PKVLIBBDB pDb, std::string &text)
{
    if (KVLIBCBdbCursorSetType(pDb, KVLIBBDB_CURSOR_FIRST) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbCursorSetType() failed, kivoerr=0x%04X", KVLIBCErrGet());
        return false;
    }
    void *key = nullptr, *data = nullptr;
    size_t cbKey = 0, cb = 0;
    kivo::ScopeExit freeBuffers([&] {
        KVLIBCBdbFree(key);
        KVLIBCBdbFree(data);
    });
    Share record;
    bool first = true;
    while (KVLIBCBdbCursorGet(pDb, 0, &key, &cbKey, &data, &cb) == 0) {
        if (first) {
            first = false;
            if (KVLIBCBdbCursorSetType(pDb, KVLIBBDB_CURSOR_NEXT) != 0) {
                KIVO_LOG(LOG_ERR, "KVLIBCBdbCursorSetType() failed, kivoerr=0x%04X", KVLIBCErrGet());
                return false;
            }
        }
        if (!key || cbKey == 0) {
            KIVO_LOG(LOG_WARNING, "KVLIBCBdbCursorGet() get a NULL key!");
            continue;
        }
        const std::string name(static_cast<const char *>(key), strnlen(static_cast<const char *>(key), cbKey));
        if (*static_cast<const char *>(key) == '#') {
            if (!IsReservedKey(key, cbKey))
                continue;
            if (!AppendReservedSection(text, data, static_cast<int>(cb))) {
                KIVO_LOG(LOG_ERR, "ReservedSectionDump() failed! key=%s, kivoerr=0x%04X", name.c_str(),
                         KVLIBCErrGet());
                return false;
            }
            continue;
        }
        if (!AppendShareSection(text, static_cast<const KIVOSHAREPACK *>(data), static_cast<int>(cb), record)) {
            KIVO_LOG(LOG_ERR, "GeneralSectionDump() failed!! key=%s, kivoerr=0x%04X", name.c_str(),
                     KVLIBCErrGet());
            return false;
        }
    }
    // Only the end of the records ends a sound walk.
    return KVLIBCErrGet() == ERR_DB_CURSOR_END;
}

}  // namespace

extern "C" int KIVOShareDBDump(PKIVOSHAREDB pShareDb)
{
    if (!pShareDb || !pShareDb->pDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int r = NoThrow([&] {
        struct stat old;
        const bool exists = stat(SZF_SHARE_CONF, &old) == 0;
        kivo::FileRewrite out;
        if (out.Begin(SZF_SHARE_CONF, exists ? &old : nullptr, 0644) != 0)
            return -1;
        // The whole file is formatted first and handed over in one write:
        // compared with the old file, or written, in a single pass.
        std::string text;
        text.reserve(exists ? static_cast<size_t>(old.st_size) + 4096 : 4096);
        if (!FormatSections(pShareDb->pDb, text) || !out.Write(text))
            return -1;
        if (std::fflush(out.Stream()) != 0) {
            KIVO_LOG(LOG_ERR, "fflush failed!! errno=%d/%m", errno);
            KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            return -1;
        }
        // Within a user or group set a copy of smb.conf may be staged already:
        // the file on disk is then not what this one would be compared with.
        if (!kivo::accounts::ChangeOpen() && out.Same()) {
            // The file already holds what the cache would write: it stays,
            // and the cache is current with it as it stands.
            if (out.Commit() != 0)
                return -1;
            if (KVLIBCBdbConfSyncTimeSet(pShareDb->pDb, old.st_mtime) != 0 || KVLIBCBdbSync(pShareDb->pDb) != 0) {
                KIVO_LOG(LOG_ERR, "ShareDbConfSyncTimeSet() failed! kivoerr=0x%04X", KVLIBCErrGet());
                return -1;
            }
            return 0;
        }
        // The new file on disk, then the cache with a time that only the new
        // file has, then the rename: a kill before the rename leaves a cache
        // the next open builds again from the old file.
        if (out.Sync() != 0)
            return -1;
        const char *const targets[] = {SZF_SHARE_CONF};
        if (!kivo::accounts::WriteOutCache({pShareDb->pDb}, &out, targets, 1)) {
            KIVO_LOG(LOG_ERR, "ShareDbConfSyncTimeSet() failed! kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
        // Within a user or group set, smb.conf changes with the accounts.
        return kivo::accounts::CommitFile(out);
    });
    if (r != 0) {
        // The cache may hold a change smb.conf never got: the next open then
        // finds it stale and builds it again from the file.
        kivo::KeepErrState keep;
        KVLIBCBdbConfSyncTimeSet(pShareDb->pDb, 0);
    }
    return r;
}

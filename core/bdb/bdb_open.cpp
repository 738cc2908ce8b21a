#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/lazy_lib.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// The library's own cache (256 KiB) is smaller than a cache file of some
// thousand accounts: a walk of the whole file then reads every page from
// the kernel again. Such a file gets a cache that holds it, and some room to
// grow; 0 keeps the default.
unsigned CacheSizeFor(const char *szFile)
{
    constexpr off_t kDefault = 256 << 10, kMost = 16 << 20;
    struct stat st;
    if (stat(szFile, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= kDefault)
        return 0;
    return static_cast<unsigned>(std::min(st.st_size + st.st_size / 4, kMost));
}

}  // namespace

extern "C" PKVLIBBDB KVLIBCBdbOpen(const char *szFile, int openFlags, int dupFlag)
{
    using namespace kivo::core::bdb;
    if (!szFile || !*szFile) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    auto *pDb = static_cast<PKVLIBBDB>(std::calloc(1, sizeof(KVLIBBDB)));
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    BTREEINFO info;
    std::memset(&info, 0, sizeof info);
    info.flags = dupFlag == 1 ? R_DUP : 0;
    info.cachesize = CacheSizeFor(szFile);
    // Loaded at the first open, as ICU at its first use: the start-up roads
    // of the updater open no database.
    static const auto openDb = KIVO_LAZY("libdb-5.3.so", dbopen);
    if (!openDb) {
        std::free(pDb);
        KIVO_LOG(LOG_ERR, "cannot load the B-tree library");
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return nullptr;
    }
    // The caches hold account and share data: new files are for root alone.
    DB *db = openDb(szFile, openFlags, 0600, DB_BTREE, &info);
    if (!db) {
        const int err = errno;
        std::free(pDb);
        switch (err) {
        case ENOENT:
        case EACCES:
            KVLIBC_ERR_SET(ErrnoToCode(Op::Open, err));
            break;
        case EINVAL:
            // Not a B-tree of this format: a cache is rebuilt from scratch.
            KIVO_LOG(LOG_ERR, "[%s] format error, remove it.", szFile);
            unlink(szFile);
            KVLIBC_ERR_SET(ERR_DB_FORMAT);
            break;
        default:
            ReportFailure(Op::Open, err, __FILE_NAME__, __LINE__);
            break;
        }
        return nullptr;
    }
    pDb->db = db;
    pDb->cursorType = KVLIBBDB_CURSOR_NEXT;
    return pDb;
}

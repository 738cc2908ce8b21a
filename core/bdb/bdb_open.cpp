#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/lazy_lib.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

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
    info.flags = R_DUP;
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
    DB *db = openDb(szFile, openFlags, 0600, DB_BTREE, dupFlag == 1 ? &info : nullptr);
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

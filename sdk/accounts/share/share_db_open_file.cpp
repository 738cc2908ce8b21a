#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <db_185.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/own_tmp_path.h"

using namespace kivo::share;

namespace {

// The database library opens paths as they are, links and all: the file it
// opened must be the one checked before.
bool SameFile(PKVLIBBDB pDb, const struct stat &want)
{
    struct stat st;
    const int fd = pDb->db->fd(pDb->db);
    return fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino;
}

// The live cache sits in world-writable /tmp under a name other programs
// know: a link there, or a file that is not root's own (or this user's), is
// not the cache. A file put in place by another process's rebuild while this
// one opened the path is looked at again.
PKVLIBBDB OpenLive(const char *szPath)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st;
        if (kivo::LookAtTmpName(AT_FDCWD, szPath, &st) != 0) {
            KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
            return nullptr;
        }
        if (!kivo::OwnTmpObject(st, S_IFREG)) {
            // Not ours: out of the way, and the caller rebuilds.
            KIVO_LOG(LOG_ERR, "%s is not a cache file of root's own", szPath);
            kivo::PutAside(AT_FDCWD, szPath);
            KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
            return nullptr;
        }
        PKVLIBBDB pDb = KVLIBCBdbOpen(szPath, O_RDWR, 0);
        if (!pDb || SameFile(pDb, st))
            return pDb;
        KVLIBCBdbClose(pDb);
    }
    KIVO_LOG(LOG_ERR, "%s changed while it was opened", szPath);
    KVLIBC_ERR_SET(ERR_PERMISSION_DENIED);
    return nullptr;
}

// Builds a temporary cache from the configuration file. Whatever was at the
// path (a leftover of a killed build, or a planted link) goes first, and the
// file is made here, new and empty, before the database is laid in it.
PKVLIBBDB CreateBuilt(const char *szPath)
{
    kivo::PutAside(AT_FDCWD, szPath);
    kivo::UniqueFd fd(open(szPath, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat made;
    if (!fd || fstat(fd.get(), &made) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbOpen [%s] failed. kivoerr=0x%04X", szPath, ERR_OPEN_FAILED);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return nullptr;
    }
    auto *cell = static_cast<PKIVOSHAREDB>(std::calloc(1, sizeof(KIVOSHAREDB)));
    if (!cell) {
        unlink(szPath);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    ShareDb db(cell);
    kivo::ScopeExit removeOnFailure([&] { unlink(szPath); });
    db.get()->pDb = KVLIBCBdbOpen(szPath, O_RDWR | O_CREAT | O_TRUNC, 0);
    if (!db.get()->pDb || !SameFile(db.get()->pDb, made)) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbOpen [%s] failed. kivoerr=0x%04X", szPath, KVLIBCErrGet());
        if (db.get()->pDb)
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return nullptr;
    }
    if (KVLIBCBdbDeprecatedSet(db.get()->pDb, 0) != 0)
        return nullptr;
    kivo::UniqueFile fp(std::fopen(SZF_SHARE_CONF, "re"));
    if (!fp) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return nullptr;
    }
    PKIVOSHAREDB p = db.get();
    if (KIVOShareDBBuild(fp.get(), &p) != 0)
        return nullptr;
    // Reopened so that the handle reads what the build wrote.
    const int closed = KVLIBCBdbClose(db.get()->pDb);
    db.get()->pDb = nullptr;
    PKVLIBBDB pDb = closed == 0 ? KVLIBCBdbOpen(szPath, O_RDWR, 0) : nullptr;
    if (!pDb || !SameFile(pDb, made)) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbOpen [%s] failed. kivoerr=0x%04X", szPath, KVLIBCErrGet());
        if (pDb)
            KVLIBCBdbClose(pDb);
        return nullptr;
    }
    removeOnFailure.dismiss();
    return pDb;
}

}  // namespace

extern "C" int KIVOShareDBOpenFile(PKIVOSHAREDB *ppDb, const char *szPath)
{
    if (!ppDb || !szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const bool live = std::strcmp(szPath, SZF_SHARE_DB) == 0;
    int result = 0;
    PKVLIBBDB pDb = nullptr;
    if (live) {
        pDb = OpenLive(szPath);
        if (!pDb) {
            if (KIVOShareDBRebuild() == 0)
                pDb = OpenLive(szPath);
            if (!pDb) {
                KIVO_LOG(LOG_ERR, "share db is still not ready after rebuild");
                return -1;
            }
        }
    } else {
        pDb = CreateBuilt(szPath);
        if (!pDb)
            return -1;
        result = 1;
    }
    auto *cell = static_cast<PKIVOSHAREDB>(std::calloc(1, sizeof(KIVOSHAREDB)));
    if (!cell) {
        KVLIBCBdbClose(pDb);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    cell->pDb = pDb;
    if (*ppDb)
        KIVOShareDBClose(*ppDb);
    *ppDb = cell;
    return result;
}

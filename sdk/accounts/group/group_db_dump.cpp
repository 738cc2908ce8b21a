/*
 * Writes the cache back to the two text files, groups and descriptions. The new text goes to
 * rewrite streams and is synced, then the cache itself is written out, and after that both files
 * are put in place as one change. On success the cache is stamped with the times of the text
 * files; when the dump fails its stamps are dropped instead. The lines follow the gid cache, with
 * the text looked up by name in copies of the other two.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_user.h"
#include "kvlib_error.h"

namespace {

// These values index kTargets and the rewrite array alike. They are also added to kRankGroup at
// commit, so a change of order here changes the rank each file is committed with.
enum { kGroup = 0, kDesc, kDumpFiles };
const char* const kTargets[kDumpFiles] = {SZF_GROUP, SZF_GROUP_DESC};

// Every record of a cache file by key, meta records left out; false when the
// walk stopped before the end.
bool Load(PKVLIBBDB pDb, std::map<std::string, std::string>& out)
{
    if (KVLIBCBdbCursorSetType(pDb, KVLIBBDB_CURSOR_FIRST) != 0)
        return false;
    void *pKey = nullptr, *pData = nullptr;
    size_t cbKey = 0, cbData = 0;
    while (KVLIBCBdbCursorGet(pDb, 1, &pKey, &cbKey, &pData, &cbData) == 0) {
        KVLIBCBdbCursorSetType(pDb, KVLIBBDB_CURSOR_NEXT);
        // The key keeps its full stored length, closing NUL included, while the data is cut at its
        // first NUL. Lookups in the map must therefore use a key with the NUL.
        out.emplace(std::string(static_cast<char*>(pKey), cbKey),
                    std::string(static_cast<char*>(pData), strnlen(static_cast<char*>(pData), cbData)));
    }
    KVLIBCBdbFree(pKey);
    KVLIBCBdbFree(pData);
    // The walk always ends on an error code, and just this one means that the last record was
    // reached.
    return KVLIBCErrGet() == ERR_DB_CURSOR_END;
}

int WriteGroups(PKIVOGROUPDB pDb, kivo::FileRewrite (&rw)[kDumpFiles])
{
    std::map<std::string, std::string> names, descs;
    if (!Load(pDb->pGRPName, names) || !Load(pDb->pGRPDesc, descs)) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbCursorGet() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    void* p = nullptr;
    size_t cb = 0;
    int32_t currentGid = 0;
    // The current gid is stored as a raw 4-byte integer under a key without its NUL, unlike the
    // name keys. A record of any other size is refused, so the copy below cannot read past it.
    if (KVLIBCBdbGet(pDb->pGRPGID, SZK_GROUPDB_CURRENT_GID, sizeof SZK_GROUPDB_CURRENT_GID - 1, &p, &cb) != 0 ||
        cb != sizeof currentGid) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbGet() failed, kivoerr=0x%04X", KVLIBCErrGet());
        KVLIBCBdbFree(p);
        return -1;
    }
    std::memcpy(&currentGid, p, sizeof currentGid);
    KVLIBCBdbFree(p);
    // The counter becomes the first line of the group file: a value of 1030 ends that line with
    // "$1030$".
    std::fprintf(rw[kGroup].Stream(), "#$%s$%d$\n", SZ_GID_INDEX_MARK, currentGid);

    if (KVLIBCBdbCursorSetType(pDb->pGRPGID, KVLIBBDB_CURSOR_FIRST) != 0)
        return -1;
    void *pKey = nullptr, *pData = nullptr;
    size_t cbKey = 0, cbData = 0;
    int ret = 0;
    // Groups that share a gid each have their own pair in this cache, so each gets its own line.
    while (KVLIBCBdbCursorGet(pDb->pGRPGID, 1, &pKey, &cbKey, &pData, &cbData) == 0) {
        KVLIBCBdbCursorSetType(pDb->pGRPGID, KVLIBBDB_CURSOR_NEXT);
        const std::string name(static_cast<char*>(pData), strnlen(static_cast<char*>(pData), cbData));
        if (KIVOUserNameKind(name.c_str()) != KIVO_GROUP_LOCAL)
            continue;
        // Adds back the NUL that the name maps have in their keys; without it the lookup would
        // miss.
        const std::string key(name.c_str(), name.size() + 1);
        const auto it = names.find(key);
        // A gid pair with no name record stops the dump, so that a group is not silently dropped
        // from the text file.
        if (it == names.end()) {
            KIVO_LOG(LOG_ERR, "KVLIBCSzHashGetValue(%s) failed", name.c_str());
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            ret = -1;
            break;
        }
        std::fprintf(rw[kGroup].Stream(), "%s\n", it->second.c_str());
        // A description is optional: a group without one gets no line in the second file.
        if (const auto d = descs.find(key); d != descs.end())
            std::fprintf(rw[kDesc].Stream(), "%s\n", d->second.c_str());
    }
    // Checked only when the loop ran out by itself, as a break above has already set its own
    // error.
    if (ret == 0 && KVLIBCErrGet() != ERR_DB_CURSOR_END) {
        KVLIBC_ERR_SET(ERR_GROUP_NOT_FOUND);
        ret = -1;
    }
    KVLIBCBdbFree(pKey);
    KVLIBCBdbFree(pData);
    return ret;
}

int Dump(PKIVOGROUPDB pDb)
{
    kivo::FileRewrite rw[kDumpFiles];
    for (int i = 0; i < kDumpFiles; ++i) {
        struct stat st;
        const bool bOld = stat(kTargets[i], &st) == 0;
        // The old file's mode: other programs read groups under any umask.
        if (rw[i].Begin(kTargets[i], bOld ? &st : nullptr, 0644) != 0) {
            KIVO_LOG(LOG_ERR, "Fail to open file[%s]", kTargets[i]);
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return -1;
        }
    }
    if (WriteGroups(pDb, rw) != 0)
        return -1;
    // Both files whole on disk before the first rename: a power cut never
    // leaves an empty group file.
    for (auto& f : rw) {
        if (f.Sync() != 0) {
            // The log's %m prints errno, so the rewrite's saved error is put there first.
            errno = f.LastErrno();
            KIVO_LOG(LOG_ERR, "fflush() failed!! errno=%d/%m", f.LastErrno());
            KVLIBC_ERR_SET(f.LastErrno() == ENOSPC ? ERR_NO_SPACE : ERR_WRITE_FAILED);
            return -1;
        }
    }
    // This comes before either text file is replaced, so a failure here leaves the old ones in
    // place.
    if (!kivo::accounts::WriteOutCache({pDb->pGRPName, pDb->pGRPGID, pDb->pGRPDesc}, rw, kTargets, kDumpFiles))
        return -1;
    // GROUPIRenameTempFiles: both in one change, with the user set's when
    // this runs within one.
    kivo::accounts::Change change;
    for (int i = 0; i < kDumpFiles; ++i)
        kivo::accounts::CommitFile(rw[i], kivo::accounts::kRankGroup + i);
    if (change.Commit() != 0) {
        KIVO_LOG(LOG_ERR, "GROUPIRenameTempFiles() failed!! errno=%d/%m", errno);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int KIVOGroupDBDump(PKIVOGROUPDB pDb)
{
    if (!pDb || !pDb->pGRPName || !pDb->pGRPGID || !pDb->pGRPDesc) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (Dump(pDb) != 0) {
        // After a failed dump the cache may hold changes that the text files lack, so it must not
        // keep stamps that say the two agree.
        kivo::accounts::ForgetSyncTimes({pDb->pGRPName, pDb->pGRPGID, pDb->pGRPDesc});
        return -1;
    }
    // With no streams given, the times are read by path, which is why this has to follow the
    // commit.
    if (GroupDbConfSyncTimeSet(pDb, nullptr, nullptr) != 0) {
        KIVO_LOG(LOG_ERR, "GroupDbConfSyncTimeSet() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    return 0;
}

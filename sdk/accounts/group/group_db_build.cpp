/*
 * Fills the three group databases from their text sources: records by name key, name keys by gid,
 * and descriptions by name key. Domain and LDAP groups are then added to the name database.
 * LocalBuild must run before CurrentGidBuild, which may fall back on the gids just stored. A
 * failure in the local files fails the build, while one in the domain or LDAP lists is only
 * reported.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/account_cache.h"
#include "kivo_cxx/log.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

namespace {

using kivo::accounts::ForEachLine;

// Records the failure in the system event log; the local groups still build.
void ReportListFailure()
{
    KVLIBCExec("/usr/kivo/bin/kivologset1", "sys", "err", "0x1180050A", nullptr);
}

int LocalBuild(PKIVOGROUPDB pDb, PKIVOUSERDB pUserDb)
{
    using namespace kivo::group;
    // One buffer and its size are passed along from line to line and freed once after the walk,
    // also when the walk fails.
    char* szMembers = nullptr;
    size_t cbMembers = 0;
    const bool ok = ForEachLine(SZF_GROUP, [&](std::string& line, int) {
        if (line.empty() || line[0] == '#')
            return true;
        size_t c1 = 0, c3 = 0;
        long long gid = 0;
        // A result of 0 skips the line and a negative one ends the build.
        const int r = kivo::accounts::IdLine(line, &c1, &c3, &gid);
        if (r <= 0)
            return r == 0;
        // In "devs:x:70000:alice" the members are "alice", and "devs:x:70000" is kept as the front
        // of the stored record. The list is filtered against the user database before it is
        // stored.
        std::string members = line.substr(c3 + 1);
        if (KIVOUserGetValidUserList2(members.data(), &szMembers, &cbMembers, nullptr, pUserDb) != 0) {
            KIVO_LOG(LOG_ERR, "KIVOUserGetValidUserList2() failed! kivoerr=0x%04X", KVLIBCErrGet());
            return false;
        }
        char szKey[KIVO_GROUP_KEY_MAX];
        const int n = UpperName(line.substr(0, c1).c_str(), szKey, sizeof szKey);
        if (n < 0)
            return true;  // a name no lookup could ask for
        const std::string gidKey = IdKey(static_cast<unsigned>(gid));
        // The key includes its terminator, hence n + 1. The gid database holds this same key as
        // its value, so a gid leads to the name key and from there to the record.
        if (!SetText(pDb->pGRPName, szKey, n + 1, line.substr(0, c3) + ":" + szMembers) ||
            KVLIBCBdbSet(pDb->pGRPGID, gidKey.data(), gidKey.size(), szKey, n + 1) != 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCBdbSet() failed! kivoerr=0x%04X", KVLIBCErrGet());
            return false;
        }
        return true;
    });
    std::free(szMembers);
    return ok ? 0 : -1;
}

// Stores the current gid under a fixed key. The value comes from the index mark in the group file,
// or from the gid database when the mark is out of range.
int CurrentGidBuild(PKVLIBBDB pGid)
{
    long long value = -1;
    if (!kivo::accounts::IndexLine(SZF_GROUP, SZ_GID_INDEX_MARK, &value))
        return -1;
    if (value < KIVO_GROUP_GID_FIRST || value > KIVO_GROUP_GID_MAX) {
        // A file without groups is no reason to fail every group call.
        if (!kivo::accounts::LastId(pGid, &value)) {
            // Only ERR_DB_GET is taken to mean that there is no gid yet, which stores 0; another
            // error fails the build.
            if (KVLIBCErrGet() != ERR_DB_GET)
                return -1;
            value = 0;
        }
    }
    const int32_t gid = static_cast<int32_t>(value);
    // Unlike the name keys, this key is stored without its terminator, so a lookup must leave it
    // out too. The value is a raw 32-bit integer in the machine's byte order.
    if (KVLIBCBdbSet(pGid, SZK_GROUPDB_CURRENT_GID, sizeof SZK_GROUPDB_CURRENT_GID - 1, &gid, sizeof gid) != 0) {
        KVLIBC_ERR_SET(ERR_DB_PUT);
        return -1;
    }
    return 0;
}

int DescBuild(PKVLIBBDB pDesc)
{
    using namespace kivo::group;
    bool bMissing = false;
    const bool ok = ForEachLine(
        SZF_GROUP_DESC,
        [&](std::string& line, int) {
            if (line.empty() || line[0] == '#')
                return true;
            const size_t colon = line.find(':');
            // A line without a colon is logged and skipped, so one bad line does not cost the
            // other descriptions.
            if (colon == std::string::npos) {
                KIVO_LOG(LOG_ERR, "%s format error, group name = %s", SZF_GROUP_DESC, line.c_str());
                return true;
            }
            char szKey[128];
            const int n = UpperName(line.substr(0, colon).c_str(), szKey, sizeof szKey);
            // A name that cannot be made into a key of at most 127 bytes is skipped.
            if (n < 0)
                return true;
            // The whole line is stored, name included, so a reader has to skip to the text after
            // the first colon.
            if (!SetText(pDesc, szKey, n + 1, line)) {
                KIVO_LOG(LOG_ERR, "KVLIBCBdbSet() failed! kivoerr=0x%04X", KVLIBCErrGet());
                return false;
            }
            return true;
        },
        &bMissing);
    // A device without descriptions yet.
    return ok || bMissing ? 0 : -1;
}

}  // namespace

extern "C" int KIVOGroupDBBuild(PKIVOGROUPDB pDb)
{
    if (!pDb || !pDb->pGRPName || !pDb->pGRPGID || !pDb->pGRPDesc) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The user database is needed only to check the members of local groups, and is closed before
    // the result is looked at, so both outcomes release it.
    PKIVOUSERDB pUserDb = KIVOUserDBOpen();
    if (!pUserDb) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    int r = LocalBuild(pDb, pUserDb);
    KIVOUserDBClose(pUserDb);
    if (r != 0 || CurrentGidBuild(pDb->pGRPGID) != 0)
        return -1;
    if (GroupDBDomainBuild(pDb->pGRPName) != 0) {
        KIVO_LOG(LOG_ERR, "GroupDBDomainBuild() failed! kivoerr=0x%04X", KVLIBCErrGet());
        ReportListFailure();
    }
    if (GroupDBLDAPBuild(pDb->pGRPName) != 0) {
        KIVO_LOG(LOG_ERR, "GroupDBLDAPBuild() failed! [0x%04X %s:%d]", KIVO_ERR_STATE_ARGS);
        ReportListFailure();
    }
    if (DescBuild(pDb->pGRPDesc) != 0)
        return -1;
    // Reached only when the local groups, the current gid and the descriptions are all stored; its
    // result becomes that of the build.
    return GroupDbConfSyncTimeSet(pDb, nullptr, nullptr);
}

/*
 * Looks groups up through the system's reentrant group functions and turns a user into gids and
 * group names. NssGroup does the lookup, and NssGroupInfo copies the wanted fields out for the two
 * wrappers that search by name or by gid. UserGids collects a user's gids, which UserGroupNames
 * then resolves one by one. An entry from NssGroup points into the caller's buf, so buf must
 * outlive it and stay unchanged while it is used.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>

#include "internal.h"
#include "kivo_cxx/account_cache.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kivo_user.h"
#include "kvlib_error.h"

namespace kivo::group {

namespace {
// Room after the entry's bytes for the controller's spelling of its name.
constexpr size_t kSpelling = 1024;
}  // namespace

// A null szName selects the lookup by gid; with a name given, gid is ignored.
int NssGroup(const char* szName, unsigned gid, struct group* pGr, std::string& buf)
{
    size_t cb = 64 * 1024;
    for (;;) {
        // The system call is told of cb bytes only. The extra room behind them can take another
        // spelling of the name without overwriting the entry's other fields.
        buf.resize(cb + kSpelling);
        struct group* pOut = nullptr;
        const int e = szName ? getgrnam_r(szName, pGr, buf.data(), cb, &pOut)
                             : getgrgid_r(static_cast<gid_t>(gid), pGr, buf.data(), cb, &pOut);
        if (e == ERANGE) {
            // Twelve doublings lead from 65536 bytes to 268435456, which is still tried; ERANGE at
            // that size gives up.
            if (cb * 2 > 0x10000000) {
                if (szName)
                    KIVO_LOG(LOG_ERR, "getgrnam_r failed. [%s]. Too many buffer needed.", szName);
                else
                    KIVO_LOG(LOG_ERR, "getgrgid_r failed. [%u]. Too many buffer needed.", gid);
                KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
                return -1;
            }
            cb *= 2;
            continue;
        }
        if (pOut) {
            // winbind answers in lower case: the entry takes the controller's spelling.
            std::string spelled;
            // The entry keeps the name it came with when no other spelling is found or when that
            // one, with its NUL, would overrun the spare 1024 bytes.
            if (pGr->gr_name && KIVOUserNameKind(pGr->gr_name) == KIVO_USER_DOMAIN &&
                kivo::accounts::DomainSpelling(SZF_DOMAIN_GROUP, pGr->gr_name, spelled) &&
                spelled.size() < kSpelling) {
                std::memcpy(buf.data() + cb, spelled.c_str(), spelled.size() + 1);
                pGr->gr_name = buf.data() + cb;
            }
            return 1;
        }
        // A missing group normally comes back as code 0 with a null result, and some name services
        // give ENOENT. Both mean not found, while other codes are lookup errors.
        KVLIBC_ERR_SET(e == 0 || e == ENOENT ? ERR_GROUP_NOT_FOUND : ERR_SYSTEM_CALL);
        return e == 0 || e == ENOENT ? 0 : -1;
    }
}

int NssGroupInfo(const char* szName, unsigned gid, char* szGotName, int cbName, int* pGid, char* szPasswd,
                 int cbPasswd, PKVLIBSZLIST* ppMembers)
{
    struct group gr {};
    std::string buf;
    // Not found and failed both become -1 here; the error state tells them apart.
    if (NssGroup(szName, gid, &gr, buf) != 1)
        return -1;
    // A name that does not fit is cut without an error: with cbName 4, "staff" arrives as "sta".
    if (szGotName && cbName > 0)
        std::snprintf(szGotName, static_cast<size_t>(cbName), "%s", gr.gr_name);
    if (pGid)
        *pGid = static_cast<int>(gr.gr_gid);
    if (szPasswd && cbPasswd > 0)
        std::snprintf(szPasswd, static_cast<size_t>(cbPasswd), "%s", gr.gr_passwd ? gr.gr_passwd : "");
    // A failed push returns -1 although the earlier members and the other outputs have already
    // been handed over.
    for (char** m = gr.gr_mem; ppMembers && m && *m; ++m)
        if (KVLIBCSzListPush(ppMembers, *m) < 0)
            return -1;
    return 1;
}

bool UserGids(const char* szUser, std::vector<gid_t>& gids)
{
    int gid = -1;
    const int r = KIVOUserInfoGetFromNssByName(szUser, nullptr, &gid, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                                nullptr);
    // An unknown user is an ordinary outcome and is not logged; other failures are.
    if (r != 1) {
        if (KVLIBCErrGet() != ERR_USER_NOT_FOUND)
            KIVO_LOG(LOG_ERR, "KIVOUserInfoGetFromNssByName %s failed. [0x%04X %s:%d]", szUser, KIVO_ERR_STATE_ARGS);
        return false;
    }
    int n = 50;
    gids.assign(static_cast<size_t>(n), 0);
    // When the array is too small, getgrouplist fails and puts the needed count in n. A user in 70
    // groups fails with 50 slots, and the second call gets 70.
    if (getgrouplist(szUser, static_cast<gid_t>(gid), gids.data(), &n) < 0) {
        gids.assign(static_cast<size_t>(n), 0);
        if (getgrouplist(szUser, static_cast<gid_t>(gid), gids.data(), &n) < 0) {
            KIVO_LOG(LOG_ERR, "getgrouplist %s %u failed", szUser, static_cast<unsigned>(gid));
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return false;
        }
    }
    // n now holds the number of gids written. Without the trim, three groups would leave 47 zero
    // slots that read as gid 0.
    gids.resize(static_cast<size_t>(n));
    // Callers can rely on at least one gid after true.
    if (gids.empty()) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return false;
    }
    return true;
}

std::vector<std::pair<gid_t, std::string>> UserGroupNames(const std::vector<gid_t>& gids, bool bUpper)
{
    std::vector<std::pair<gid_t, std::string>> out;
    for (gid_t g : gids) {
        char szName[384];
        // A gid without a name is logged and skipped, so the result can be shorter than gids; the
        // gid kept in each pair still tells which group it is.
        if (KIVOGroupInfoGetgrgid(g, szName, sizeof szName, nullptr, 0, nullptr) != 1) {
            KIVO_LOG(LOG_ERR, "KIVOGroupInfoGetgrgid %u failed", static_cast<unsigned>(g));
            continue;
        }
        if (bUpper) {
            char szUpper[384];
            if (UpperName(szName, szUpper, sizeof szUpper) < 0) {
                KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper [%s] failed. [0x%04X %s:%d]", szName, KIVO_ERR_STATE_ARGS);
                continue;
            }
            out.emplace_back(g, szUpper);
        } else {
            out.emplace_back(g, szName);
        }
    }
    return out;
}

int NssGroupInfoByName(const char* szName, int* pGid, char* szPasswd, int cbPasswd, PKVLIBSZLIST* ppMembers)
{
    // A null name has to stop here, because NssGroupInfo would take it as a request for gid 0.
    if (!szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return kivo::group::NssGroupInfo(szName, 0, nullptr, 0, pGid, szPasswd, cbPasswd, ppMembers);
}

int NssGroupInfoByGid(unsigned gid, char* szName, int cbName, char* szPasswd, int cbPasswd, PKVLIBSZLIST* ppMembers)
{
    return kivo::group::NssGroupInfo(nullptr, gid, szName, cbName, nullptr, szPasswd, cbPasswd, ppMembers);
}

}  // namespace kivo::group

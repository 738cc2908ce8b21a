// The file manager's old application id gives way to its new one.
#include "steps/accounts/internal.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "kivo_cxx/line_reader.h"
#include "kivo_cxx/user_reads.h"
#include "kivo_user.h"
#include "kvlib_error.h"

namespace {
constexpr const char* kOldId = "KIVO.FileDeck";
}  // namespace

extern "C" int RemoveFileDeckPriv(void)
{
    kivo::updt::SzList users(KVLIBCSzListAlloc(512));
    if (!users) {
        UPDT_STEP_LOG(LOG_ERR, "Out of memory.");
        return UPDT_STEP_RESULT(UPDT_RESULT_RET, -1);
    }
    {
        kivo::UniqueFile in(fopen(SZF_APPPRIVILEGE, "r"));
        if (!in)
            return UPDT_STEP_RESULT(UPDT_RESULT_RET, -1);
        kivo::LineReader lines(in.get());
        std::string_view line;
        while (lines.Next(line)) {
            if (line.empty() || line[0] == '#')
                continue;
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos || colon == 0)
                continue;
            const std::string name(line.substr(0, colon));
            if (strcasecmp(name.c_str(), "admin") == 0 || strcasecmp(name.c_str(), "guest") == 0)
                continue;
            if (KVLIBCSzListPush(users.addr(), name.c_str()) < 0) {
                UPDT_STEP_LOG(LOG_ERR, "Out of memory.");
                return UPDT_STEP_RESULT(UPDT_RESULT_RET, -1);
            }
        }
        if (lines.Failed()) {
            lines.RecordFailure(ERR_READ_FAILED);
            UPDT_STEP_LOG(LOG_ERR, "read %s failed. kivoerr=[0x%04X]", SZF_APPPRIVILEGE, KVLIBCErrGet());
            return UPDT_STEP_RESULT(UPDT_RESULT_RET, -1);
        }
    }
    // Every list is read under one lock and one cache; the stores, which take
    // the lock exclusively, come after.
    const int n = users.get()->nItem;
    std::vector<kivo::updt::SzList> lists(static_cast<size_t>(n));
    {
        kivo::user::UserReads reads;
        for (int i = 0; i < n; ++i)
            lists[i].reset(KIVOUserPrivilegeGet(KVLIBCSzListGet(users.get(), i)));
    }
    // The changed lists are stored together: one lock and one rewrite of
    // the account files, where a store each would rewrite them once a user.
    std::vector<char*> names;
    std::vector<PKVLIBSZLIST> changed;
    for (int i = 0; i < n; ++i) {
        const char* szName = KVLIBCSzListGet(users.get(), i);
        kivo::updt::SzList& ids = lists[i];
        if (!ids)
            continue;
        const int old = KVLIBCSzListFind(ids.get(), kOldId);
        if (old < 0)
            continue;
        // Every copy of the old id goes; the new one is there once.
        bool removed = true;
        for (int at = old; at >= 0 && removed; at = KVLIBCSzListFind(ids.get(), kOldId)) {
            if (!(removed = KVLIBCSzListRemove(ids.get(), at) != nullptr))
                UPDT_STEP_LOG(LOG_ERR, "KVLIBCSzListRemove failed!! err=[%d]", KVLIBCErrGet());
        }
        if (KVLIBCSzListFind(ids.get(), SZ_APP_FILEDECK) < 0 && KVLIBCSzListPush(ids.addr(), SZ_APP_FILEDECK) < 0) {
            UPDT_STEP_LOG(LOG_ERR, "KVLIBCSzListPush failed!! err=[%d]", KVLIBCErrGet());
            continue;
        }
        names.push_back(const_cast<char*>(szName));
        changed.push_back(ids.get());
    }
    if (!names.empty() && KIVOUserPrivilegeSet(names.data(), changed.data(), static_cast<int>(names.size())) < 0) {
        const int err = KVLIBCErrGet();
        for (size_t i = 0; i < names.size(); ++i)
            UPDT_STEP_LOG(LOG_ERR, "KVLIBUserPrivilegeSetOne failed!! err=[%d]", err);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_RET, 0);
}

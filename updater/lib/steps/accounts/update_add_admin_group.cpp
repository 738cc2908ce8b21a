// The group "administrators" with gid 101, the one the device's rights
// rest on; a domain group of that name is renamed out of its way first.
#include "steps/accounts/internal.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <cstdio>
#include <grp.h>
#include <string>

#include "kivo_cxx/raii.h"
#include "kivo_group.h"
#include "kivo_log.h"
#include "kivo_user.h"
#include "kvlib_file.h"

namespace {

using Group = kivo::BlockOwner<KIVOGROUP, KIVOGroupFree>;

// The first "administrators<N>" no group bears, N from 1 to 1023; "" when
// every one is taken.
std::string FreeAdminName()
{
    for (int n = 1; n <= 1023; ++n) {
        std::string name = SZ_GROUP_ADMINISTRATORS + std::to_string(n);
        if (!getgrnam(name.c_str()))
            return name;
    }
    return {};
}

// 0 renamed, -1 failed.
int RenameForeignAdministrators()
{
    const std::string name = FreeAdminName();
    if (name.empty()) {
        // Renaming onto a taken name would merge two groups.
        UPDT_STEP_LOG(LOG_ERR, "no free name for group %s", SZ_GROUP_ADMINISTRATORS);
        return -1;
    }
    Group old;
    if (KIVOGroupGet(SZ_GROUP_ADMINISTRATORS, old.addr()) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to KIVOGroupGet(%s) " KIVO_ERR_STATE_FMT, SZ_GROUP_ADMINISTRATORS,
                      KIVO_ERR_STATE_ARGS);
        return -1;
    }
    Group renamed;
    if (KIVOGroupAlloc2(renamed.addr(), name.c_str(), old.get()->gid, old.get()->ppszMember) < 0 ||
        KIVOGroupSet(SZ_GROUP_ADMINISTRATORS, renamed.get()) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to KIVOGroupSet(%s) " KIVO_ERR_STATE_FMT, name.c_str(), KIVO_ERR_STATE_ARGS);
        return -1;
    }
    KIVOLogSet1(2, 1, 0x11800602, SZ_GROUP_ADMINISTRATORS, name.c_str(), "", "");
    return 0;
}

bool Append(const char* szFile, const std::string& line)
{
    if (KVLIBCFileAddLine(szFile, nullptr, line.c_str(), KVLIBC_FILE_LINE_AFTER) > 0)
        return true;
    UPDT_STEP_LOG(LOG_ERR, "Failed to KVLIBCFileAddLine in to %s. " KIVO_ERR_STATE_FMT, szFile, KIVO_ERR_STATE_ARGS);
    return false;
}

}  // namespace

extern "C" int UpdateAddAdminGroup(void)
{
    if (kivo::UniqueFile fp{fopen(SZF_APPPRIVILEGE, "a+")}; !fp)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);

    const struct group* gr = getgrnam(SZ_GROUP_ADMINISTRATORS);
    if (gr && gr->gr_gid > 65535 && RenameForeignAdministrators() < 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);

    if ((gr = getgrnam(SZ_GROUP_ADMINISTRATORS))) {
        if (gr->gr_gid != KIVO_GROUP_GID_ADMIN)
            UPDT_STEP_LOG(LOG_ERR, "There is a group named %s whose gid = %d.", SZ_GROUP_ADMINISTRATORS,
                          static_cast<int>(gr->gr_gid));
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
    }
    if (const struct group* other = getgrgid(KIVO_GROUP_GID_ADMIN)) {
        // A second group on gid 101 would get administrator rights.
        UPDT_STEP_LOG(LOG_ERR, "gid %d is taken by group %s", KIVO_GROUP_GID_ADMIN, other->gr_name);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    const std::string group = std::string(SZ_GROUP_ADMINISTRATORS) + ":x:" + std::to_string(KIVO_GROUP_GID_ADMIN) + ":admin";
    const std::string desc = std::string(SZ_GROUP_ADMINISTRATORS) + ":System default admin group";
    // The description first: the group is what a walk asks for, so one
    // stopped between the two files leaves the next walk both to finish.
    if (!kivo::updt::HasAccountLine(SZF_GROUP_DESC, SZ_GROUP_ADMINISTRATORS) && !Append(SZF_GROUP_DESC, desc))
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    if (!Append(SZF_GROUP, group))
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}

/*
 * Decides whether a batch of user changes may go through: 1 allows it, 0 refuses it when it would
 * expire the last valid local administrators.
 */
#include "kivo_cxx/log.h"
#include "kivo_group.h"
#include "kivo_user_set.h"
#include "kvlib_error.h"

extern "C" int USERICheckLastAdmin(char **ppszOldNames, PKIVOUSER *ppUsers, int n)
{
    const int admins = KIVOGroupTotalValidLocalAdmin();
    if (admins <= 0)
        KIVO_LOG(LOG_ERR, "KIVOGroupTotalValidLocalAdmin fail" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
    int expiring = 0;
    for (int i = 0; ppszOldNames && ppUsers && i < n; ++i) {
        const char *old = ppszOldNames[i];
        if (!old || !ppUsers[i] || KIVOUserCheckExpired(ppUsers[i]->expire) != 1)
            continue;
        const int admin = KIVOGroupIsAdminGroupMemberEx(old, 1);
        // Not knowing whether it is an administrator is no leave to expire it.
        if (admin < 0) {
            KVLIBC_ERR_SET(ERR_USER_LAST_ADMIN);
            return 0;
        }
        if (admin == 1 && KIVOUserIsExpired(old) == 0)
            ++expiring;
    }
    // With 2 administrators, expiring 1 passes and expiring 2 is refused. A failed count of 0 or
    // less makes a single expiring administrator enough to refuse.
    if (expiring > 0 && expiring >= admins) {
        KVLIBC_ERR_SET(ERR_USER_LAST_ADMIN);
        return 0;
    }
    return 1;
}

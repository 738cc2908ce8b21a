/*
 * Counts the members of the administrators group whose expiry check gives 0. Failures return 0 as
 * well, so a caller cannot tell from the count alone that there are none.
 */
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_user.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupTotalValidLocalAdmin(void)
{
    int gid = -1;
    if (KIVOGroupGetGID(SZ_GROUP_ADMINISTRATORS, &gid) != 0)
        return 0;
    if (gid != KIVO_GROUP_GID_ADMIN) {
        KVLIBC_ERR_SET(ERR_GROUP_PROTECTED_GID);
        return 0;
    }
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> members(KVLIBCSzListAlloc(512));
    if (!members || KIVOGroupListMember(SZ_GROUP_ADMINISTRATORS, members.addr()) != 0)
        return 0;
    int count = 0;
    for (int i = 0; i < members.get()->nItem; ++i) {
        PKIVOUSER u = nullptr;
        // One member that cannot be read turns the whole result into 0 rather than a partial
        // count.
        if (KIVOUserGet(KVLIBCSzListGet(members.get(), i), &u) != 0) {
            KIVOUserFree(u);
            return 0;
        }
        count += KIVOUserCheckExpired(u->expire) == 0;
        KIVOUserFree(u);
    }
    return count;
}

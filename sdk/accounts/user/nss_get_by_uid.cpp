#include <cstdio>
#include <utility>

#include "internal.h"
#include "kivo_cxx/err_state.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"
#include "nss.h"

namespace {

// A directory that holds its users by the bare name answers a uid with that
// name, which the device knows as name@suffix (nss_get.cpp): the record is
// named as a lookup by name finds it, and only if that lookup finds this uid.
void NameAsTheDeviceDoes(PKIVOUSER *ppUser)
{
    char szSuffix[256] = "";
    if ((*ppUser)->kind != KIVO_USER_LOCAL || KIVOLDAPLoginSuffixGet(szSuffix, sizeof szSuffix) != 0 || !*szSuffix)
        return;
    // No allocation here: nothing may throw out of the C interface.
    char szAs[512];
    const int n = std::snprintf(szAs, sizeof szAs, "%s@%s", (*ppUser)->szName, szSuffix);
    if (n < 0 || n >= static_cast<int>(sizeof szAs))
        return;
    PKIVOUSER pAs = nullptr;
    if (USERINssGet(szAs, &pAs) == 0 && pAs->uid == (*ppUser)->uid)
        std::swap(*ppUser, pAs);
    KIVOUserFree(pAs);
}

}  // namespace

int USERINssGetByUID(unsigned int uid, PKIVOUSER *ppUser)
{
    if (!ppUser) {
        KVLIBCErrInvalidArgument("((void *)0) != ppUser", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (kivo::user::RecordFromNss(nullptr, uid, ppUser) != 0)
        return -1;
    const kivo::KeepErrState kept;
    NameAsTheDeviceDoes(ppUser);
    return 0;
}

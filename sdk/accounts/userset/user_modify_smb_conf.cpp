#include <cstdlib>
#include <string>

#include "kivo_cxx/raii.h"
#include "kivo_cxx/share_lists.h"
#include "kivo_share.h"
#include "kivo_user_set.h"
#include "kvlib_error.h"

extern "C" int KIVOUserModifySmbConf(PKVLIBSZHASH pChangeHash)
{
    if (!pChangeHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKIVOSHAREDB pShares = KIVOShareDBOpen();
    if (!pShares) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    kivo::ScopeExit close([&] { KIVOShareDBClose(pShares); });
    // A list that cannot be read fails the call: taking it as unchanged
    // would leave the old name holding the rights.
    return kivo::share::RewriteShareLists(pShares, [&](const char* szList, std::string& out) {
        char* p = nullptr;
        size_t cb = 0;
        const int r = KIVOUserModifyListConfig(const_cast<char*>(szList), &p, &cb, pChangeHash);
        if (r == 1) {
            out = p;
            std::free(p);
        }
        return r;
    });
}

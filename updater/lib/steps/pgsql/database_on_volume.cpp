#include "steps/pgsql/pgsql_steps.h"

#include <cstring>
#include <unistd.h>

#include "kivo_service_link.h"

namespace kivo::updt::pgsql {

// The service answers 1 for a link to a directory on a volume, 0 for none
// and -1 for a link whose volume is not mounted now: the link itself
// decides, whatever the answer, so the stale system copy never replaces
// the live one.
bool DatabaseOnVolume()
{
    KIVOSERVICEINFO info;
    std::memset(&info, 0, sizeof(info));
    KIVOServiceSettingGet(kServiceId, &info);
    if (!info.szLink[0])
        return false;
    char szTarget[4097] = {};
    const ssize_t cb = ::readlink(info.szLink, szTarget, sizeof(szTarget) - 1);
    if (cb <= 0)
        return false;
    szTarget[cb] = '\0';
    return std::strcmp(szTarget, kSystemDir) != 0;
}

}  // namespace kivo::updt::pgsql

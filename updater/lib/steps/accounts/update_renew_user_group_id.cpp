#include "steps/accounts/account_steps.h"
#include "steps/config_steps.h"

extern "C" int UpdateRenewUserGroupID(void)
{
    // Both always run: a failed user walk leaves the groups to renew.
    const int users = UPDTRenewUserID();
    const int groups = UPDTRenewGroupID();
    return users < 0 || groups < 0 ? -1 : 0;
}

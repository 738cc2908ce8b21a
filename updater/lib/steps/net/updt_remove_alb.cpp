/*
 * Moves bond0 from adaptive load balancing to active-backup and leaves other modes alone; an
 * unreadable bond counts as success, a failed write gives -1.
 */
#include "steps/common/step_log.h"
#include "steps/net/net_steps.h"

#include <cstring>

#include "kivo_net.h"

extern "C" int UPDTRemoveALB(void)
{
    int err = 0;
    KIVOLINKAGGRINFO info;
    std::memset(&info, 0, sizeof info);
    if (KIVONetLinkAggrGet("bond0", &info) == 0 && info.mode == KIVO_NET_BOND_ALB) {
        info.mode = KIVO_NET_BOND_ACTIVE_BACKUP;
        if (KIVONetLinkAggrSet(&info) != 0)
            err = -1;
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}

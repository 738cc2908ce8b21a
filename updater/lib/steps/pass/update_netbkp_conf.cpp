// The network backup sets' stored server passwords in the current form.
#include "internal.h"
#include "steps/pass/pass_steps.h"

extern "C" int UpdateNetbkpConf(void)
{
    const int err = kivo::updt::pass::ReEncryptBackupSets<KIVONETBKPCONF>(
        KIVO_BKP_KIND_NET, &KIVONETBKPCONF::szServerPass, KIVONetBkpConfSetOne, "KIVONetBkpConfSetOne");
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}

// The cloud-storage backup sets' secret keys in the current form.
#include "internal.h"
#include "steps/pass/pass_steps.h"

extern "C" int UpdateS3NetbkpConf(void)
{
    const int err = kivo::updt::pass::ReEncryptBackupSets<KIVONETBKPS3CONF>(
        KIVO_BKP_KIND_S3, &KIVONETBKPS3CONF::szSecretKey, KIVONetBkpS3ConfSetOne, "KIVONetBkpS3ConfSetOne");
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}

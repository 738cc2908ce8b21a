// Code-page settings from Windows code-page numbers to language codes.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/device/internal.h"

extern "C" int UpgradeCodePage(void)
{
    kivo::updt::device::UpgradeCodePageByKey("codepage");
    kivo::updt::device::UpgradeCodePageByKey("codepage_mediaservice");
    UPDTInfoRemoveKey("codepage_apple");
    return UPDT_STEP_RESULT(UPDT_RESULT_PLAIN, 0);
}

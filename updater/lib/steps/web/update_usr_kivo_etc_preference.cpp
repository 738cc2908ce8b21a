// Takes the preference folder out of open_basedir again.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/web/internal.h"

using namespace kivo::updt::web;

extern "C" int UpdateUsrKivoEtcPreference(void)
{
    char szValue[4096] = {};
    // A failed read writes nothing: an empty value would lift the path limit.
    if (!ReadOpenBasedir(szValue, sizeof szValue, __LINE__))
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    const auto next = BasedirDropPreference(szValue);
    if (next && !WriteOpenBasedir(*next, __LINE__))
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}

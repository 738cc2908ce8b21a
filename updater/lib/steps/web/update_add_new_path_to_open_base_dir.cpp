// The preference folder in front of the override file's open_basedir.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/web/internal.h"

using namespace kivo::updt::web;

extern "C" int UpdateAddNewPathToOpenBaseDir(void)
{
    char szValue[4096] = {};
    if (!ReadOpenBasedir(szValue, sizeof szValue, __LINE__))
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    const auto next = BasedirAddPreference(szValue);
    // nullopt means the folder is listed already and the file is left alone. An empty string is
    // still written, so an unset or commented list is stored as empty.
    if (next && !WriteOpenBasedir(*next, __LINE__))
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}

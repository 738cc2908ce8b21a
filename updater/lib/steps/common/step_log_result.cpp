// The closing line of every step.
#include "kivo_cxx/log.h"
#include "steps/common/step_common.h"

namespace {

struct ResultForm {
    const char* szTail;  // follows the step's name
    bool withResult;     // the result follows the tail
};

// Indexed by UPDT_RESULT_FORM.
constexpr ResultForm kForms[] = {
    {", err=", true}, {", err: ", true}, {", ret: ", true}, {", retVal: ", true}, {", err = 0", false}, {"", false},
};

}  // namespace

extern "C" int UPDTStepLogResult(int line, const char* szStep, UPDT_RESULT_FORM form, int result)
{
    const char* szName = szStep ? szStep : "";
    const unsigned index = static_cast<unsigned>(form);
    const ResultForm& f = index < sizeof(kForms) / sizeof(kForms[0]) ? kForms[index] : kForms[UPDT_RESULT_PLAIN];
    if (f.withResult)
        KIVO_LOG_AT(LOG_ERR, SZ_UPDT_STEP_SOURCE, line, "%s%s%d", szName, f.szTail, result);
    else
        KIVO_LOG_AT(LOG_ERR, SZ_UPDT_STEP_SOURCE, line, "%s%s", szName, f.szTail);
    return result;
}

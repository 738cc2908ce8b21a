// The closing line of every step.
#include "steps/common/step_common.h"

#include <syslog.h>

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
        syslog(LOG_ERR, "%s:%d %s%s%d", SZ_UPDT_STEP_SOURCE, line, szName, f.szTail, result);
    else
        syslog(LOG_ERR, "%s:%d %s%s", SZ_UPDT_STEP_SOURCE, line, szName, f.szTail);
    return result;
}

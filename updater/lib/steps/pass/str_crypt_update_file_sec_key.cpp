// One password key of one section from the old scrambled form to the current one.
#include "internal.h"
#include "kvlib_error.h"
#include "steps/pass/pass_steps.h"

extern "C" int StrCryptUpdateFileSecKey(const char* szFile, const char* szSec, const char* szKey)
{
    if (!szFile) {
        KVLIBCErrInvalidArgument("((void *)0) != szFile", "updater_lib", __LINE__);
        return 0;
    }
    if (!szSec) {
        KVLIBCErrInvalidArgument("((void *)0) != szSec", "updater_lib", __LINE__);
        return 0;
    }
    if (!szKey) {
        KVLIBCErrInvalidArgument("NULL != szKey", "updater_lib", __LINE__);
        return 0;
    }
    const std::string_view sec(szSec);
    return kivo::updt::pass::ConvertSectionKey(
        szFile, [sec](std::string_view name) { return name == sec; }, szSec, szKey);
}

// One stored pass code of a backup set put into the current form.
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "steps/pass/pass_steps.h"

namespace kivo::updt::pass {

int ReEncryptSetField(char** pszField, const std::function<int()>& write)
{
    const char* szOld = *pszField;
    if (!szOld || !*szOld)
        return 0;
    char* szNew = nullptr;
    if (UpdateEncryptPassCode(szOld, static_cast<int>(std::strlen(szOld)), &szNew) != 0)
        return -1;
    // The encoder's buffer is shared: the new text is taken out of it at once.
    std::string now(szNew);
    explicit_bzero(szNew, now.size());
    const kivo::ScopeExit wipe([&] { explicit_bzero(now.data(), now.size()); });
    if (now == szOld)
        return 0;
    char* const szKept = *pszField;
    *pszField = now.data();
    const int r = write();
    *pszField = szKept;
    return r == 0 ? 0 : -1;
}

}  // namespace kivo::updt::pass

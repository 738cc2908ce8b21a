// The rsync account's scrambled copy (first line of the secrets) in the
// current form.
#include <cstring>
#include <string>
#include <utility>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_log.h"
#include "steps/pass/pass_steps.h"

using namespace kivo::updt::pass;

extern "C" void UpdateRsyncSecrets(void)
{
    // Both flags outlive the callback and are read after the walk: if first is still true then,
    // the file had no line at all.
    bool first = true, formatError = false;
    kivo::updt::LineRewrite how;
    how.ownership = kivo::FileOwnership{kSecretsMode, 0, kSecretsGroup};
    how.onLine = [&](std::string_view line, kivo::FileRewrite& out) -> int {
        // Only the first call gets true back; later lines are kept as they are.
        if (!std::exchange(first, false))
            return 0;
        const size_t colon = line.find(':');
        // The bar is searched for after the colon only. In "u:p|QUJD" with its newline, the colon
        // is at 1, the bar at 3 and the end at 8, so the copy below takes 4 characters from index
        // 4.
        const size_t bar = colon == std::string_view::npos ? colon : line.find('|', colon + 1);
        const size_t end = line.find('\n');
        if (bar == std::string_view::npos || end == std::string_view::npos || end < bar) {
            formatError = true;
            return 0;
        }
        std::string copy(line.substr(bar + 1, end - bar - 1));
        const kivo::ScopeExit wipe([&] { explicit_bzero(copy.data(), copy.size()); });
        char* szNew = nullptr;
        if (UpdateEncryptPassCode(copy.c_str(), static_cast<int>(copy.size()), &szNew) != 0)
            return 0;
        const std::string_view now(szNew);
        // The guard runs after the return expression, so the shared buffer is cleared only once
        // its text has been written out.
        const kivo::ScopeExit wipeNew([&] { explicit_bzero(szNew, now.size()); });
        if (now == copy)
            return 0;  // the same text: the file stays as it is
        // Everything up to and including the bar is carried over unchanged.
        return out.Write(line.substr(0, bar + 1)) && out.Write(now) && out.Write("\n") ? 1 : -1;
    };
    if (kivo::updt::RewriteFileLines(kRsyncSecrets, how) < 0) {
        if (KVLIBCErrGet() == ERR_OPEN_FAILED)
            UPDT_STEP_LOG(LOG_ERR, "Open rsyncd.secrets Fail!!! ");
        else
            UPDT_STEP_LOG(LOG_ERR, "Failed to write %s " KIVO_ERR_STATE_FMT, kRsyncSecrets, KIVO_ERR_STATE_ARGS);
    } else if (first) {
        UPDT_STEP_LOG(LOG_ERR, "%s can not get content from file ", kRsyncSecrets);
    } else if (formatError) {
        UPDT_STEP_LOG(LOG_ERR, "%s format error! ", kRsyncSecrets);
    }
    // Logged as 0 even after a failure, since the function has no result to return.
    UPDTStepLogResult(__LINE__, __func__, UPDT_RESULT_PLAIN, 0);
}

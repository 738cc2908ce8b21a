// pdo_pgsql switched on in the PHP extension list.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "kvlib_error.h"
#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/web/internal.h"

using namespace kivo::updt::web;

extern "C" int UpdateForceEnablePdoPgsql(void)
{
    struct stat st;
    // Only a list that does not exist ends the step quietly; after any other stat error the
    // rewrite is still tried and reports its own failure.
    if (stat(kExtensionIni, &st) != 0 && errno == ENOENT) {
        UPDT_STEP_LOG(LOG_ERR, "Not found %s ", kExtensionIni);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
    }
    // The rewrite keeps the list's owner and mode: the web workers read it.
    kivo::updt::LineRewrite how;
    // Gives 0 for a line it leaves alone, 1 once the replacement has been written and -1 when that
    // write fails.
    how.onLine = [](std::string_view line, kivo::FileRewrite& out) -> int {
        const auto enabled = EnablePdoPgsqlLine(line);
        if (!enabled)
            return 0;
        return out.Write(*enabled) ? 1 : -1;
    };
    // Cleared so that an old errno is not logged as the reason; if it is still 0 after a failure,
    // the file's path is shown instead.
    errno = 0;
    if (kivo::updt::RewriteFileLines(kExtensionIni, how) < 0) {
        // The text is taken before the other calls, which might change errno.
        const char* szWhy = errno ? strerror(errno) : kExtensionIni;
        // The library's error code tells which stage failed; codes not listed here are reported as
        // a write failure.
        switch (KVLIBCErrGet()) {
        case ERR_OPEN_FAILED:
            UPDT_STEP_LOG(LOG_ERR, "open %s failed (%s)", kExtensionIni, szWhy);
            break;
        case ERR_READ_FAILED:
            UPDT_STEP_LOG(LOG_ERR, "parse error! (%s)", szWhy);
            break;
        case ERR_RENAME_FAILED:
            UPDT_STEP_LOG(LOG_ERR, "rename error! (%s)", szWhy);
            break;
        default:
            UPDT_STEP_LOG(LOG_ERR, "write file fail! (%s)", szWhy);
            break;
        }
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}

// Jobs of older firmware that must not run any more: the database vacuum and
// the removal of the web logs.
#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <string_view>
#include <unistd.h>

#include "kivo_schedule.h"

extern "C" int UpdateCrondConf(void)
{
    // Filtered in this process, never through a scratch file in /tmp, and a
    // missing crontab stays missing.
    if (access(SZF_CRONTAB, F_OK) == 0) {
        kivo::updt::LineRewrite how;
        how.onLine = [](std::string_view line, kivo::FileRewrite&) -> int {
            return line.find("vacuumdb") != std::string_view::npos ||
                           line.find("/bin/rm -f /var/log/*.html") != std::string_view::npos
                       ? 1
                       : 0;
        };
        how.ownership = kivo::updt::FileOwnership{0644};
        if (kivo::updt::RewriteFileLines(SZF_CRONTAB, how) < 0) {
            UPDT_STEP_LOG(LOG_ERR, "Failed to remove vacuumdb from crontab.");
            UPDT_STEP_LOG(LOG_ERR, "Failed to remove \"rm -f /var/log/\\*.html\" from crontab.");
        }
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_PLAIN, 0);
}

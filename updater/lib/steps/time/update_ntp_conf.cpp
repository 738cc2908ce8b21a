// The time daemon keeps one preferred server and none of the old log, clock
// driver and drift lines.
#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <string>
#include <sys/stat.h>

#include "kivo_time.h"
#include "kvlib_file.h"

namespace {

bool Contains(std::string_view line, const char* szText)
{
    return KVLIBCFileLineMatch(std::string(line).c_str(), szText, 0) == 1;
}

// Drops every server line and puts the preferred one where the first
// remaining "prefer" line is, or at the end: one rewrite, so the file is
// never left without its server.
int KeepOnlyPreferred(const std::string& preferred)
{
    bool placed = false;
    bool outEnded = true;  // the new file so far ends with a line end
    kivo::updt::LineRewrite how;
    how.onLine = [&](std::string_view line, kivo::FileRewrite& out) -> int {
        if (Contains(line, "server"))
            return 1;
        if (placed || !Contains(line, "prefer")) {
            outEnded = line.ends_with('\n');
            return 0;
        }
        placed = outEnded = true;
        return out.Write(preferred + "\n") ? 1 : -1;
    };
    how.onEnd = [&](kivo::FileRewrite& out, bool) -> int {
        if (placed)
            return 0;
        return (outEnded || out.Write("\n")) && out.Write(preferred + "\n") ? 1 : -1;
    };
    return kivo::updt::RewriteFileLines(SZF_NTP_CONF, how);
}

}  // namespace

extern "C" int UpdateNtpConf(void)
{
    struct stat st;
    if (stat(SZF_NTP_CONF, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    // Without a readable preferred line the servers cannot be pruned safely:
    // the file stays as it is.
    char szPrefer[128] = {};
    if (KVLIBCFileGetLine(SZF_NTP_CONF, "prefer", szPrefer, sizeof szPrefer, 0) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to get prefer line in /etc/ntp.conf." KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return 0;
    }
    if (KIVOTimeUpdateConf("logfile", nullptr) != 0)
        UPDT_STEP_LOG(LOG_ERR, "Failed to remove logfile in /etc/ntp.conf." KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
    if (KIVOTimeUpdateConf("fudge", nullptr) != 0)
        UPDT_STEP_LOG(LOG_ERR, "Failed to remove fudge in /etc/ntp.conf." KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
    if (KIVOTimeUpdateConf("driftfile", nullptr) != 0)
        UPDT_STEP_LOG(LOG_ERR, "Failed to remove driftfile in /etc/ntp.conf." KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);

    szPrefer[0] = '\0';
    const int got = KVLIBCFileGetLine(SZF_NTP_CONF, "prefer", szPrefer, sizeof szPrefer, 0);
    if (got < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to get prefer line in /etc/ntp.conf." KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return 0;
    }
    const std::string preferred = got > 0 ? szPrefer : "server 127.127.1.0 prefer";
    if (KeepOnlyPreferred(preferred) < 0)
        UPDT_STEP_LOG(LOG_ERR, "Failed to insert prefer server in /etc/ntp.conf." KIVO_ERR_STATE_FMT,
                      KIVO_ERR_STATE_ARGS);
    return 0;
}

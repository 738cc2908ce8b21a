// The old "ftp write only" share option becomes the three FTP switches.
#include <cerrno>
#include <cstring>

#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/fileservice/internal.h"

using namespace kivo::updt::fileservice;

extern "C" int UpdateConvertFTPWriteOnly(void)
{
    kivo::updt::LineRewrite how;
    how.onLine = [](std::string_view line, kivo::FileRewrite& out) -> int {
        switch (FtpWriteOnlyLine(line)) {
        case FtpWriteOnly::Keep:
            return 0;
        case FtpWriteOnly::Drop:
            return 1;
        case FtpWriteOnly::Replace:
            return out.Write(kFtpDisableLines) ? 1 : -1;
        }
        return 0;
    };
    // The share definitions are replaced whole or not at all.
    errno = 0;
    if (kivo::updt::RewriteFileLines(kSmbConf, how) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to open %s (%s)", kSmbConf, strerror(errno));
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}

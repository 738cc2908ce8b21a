#include "kivo_cxx/run_tool.h"
#include "steps/common/step_log.h"
#include "steps/pgsql/pgsql_steps.h"

#include <cstdio>
#include <string>

#include "kivo_cxx/command.h"

extern "C" int UPDTGetVolPathByUUID(const char* szUUID, char* szOut, int cbOut)
{
    if (!kivo::NotAnOption(szUUID) || !szOut || cbOut <= 0)
        return -1;
    // The id comes from a file on the system partition: one argument, no shell.
    kivo::CommandOutput tool;
    if (!tool.Start({"/usr/kivo/bin/spacetool", "--get-volpath", szUUID})) {
        UPDT_STEP_LOG(LOG_ERR, "failed to popen(%s), errno=%m", "/usr/kivo/bin/spacetool --get-volpath");
        return -1;
    }
    std::string line;
    const bool got = tool.ReadLine(line);
    tool.Finish();
    if (!got || line.empty() || line == "\n") {
        UPDT_STEP_LOG(LOG_ERR, "failed to read volume from %s, errno=%m", szUUID);
        return -1;
    }
    // At most 255 characters of the answer, as the tool's line.
    std::snprintf(szOut, static_cast<size_t>(cbOut), "%.255s", line.c_str());
    StrChopNewline(szOut);
    return 0;
}

/*
 * Copies the first line of a file into the caller's buffer, cut without notice to what fits in 511
 * characters and in cbOut.
 */
#include "steps/common/step_log.h"
#include "steps/pgsql/pgsql_steps.h"

#include <cstdio>

#include "kivo_cxx/raii.h"

extern "C" int UPDTReadUUID(const char* szPath, char* szOut, int cbOut)
{
    if (!szPath || !szOut || cbOut <= 0) {
        UPDT_STEP_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    kivo::UniqueFile f(std::fopen(szPath, "re"));
    if (!f) {
        UPDT_STEP_LOG(LOG_ERR, "failed to read %s, errno=%m", szPath);
        return -1;
    }
    char szLine[512] = {};
    // An empty file fails here too, as fgets returns null when it meets the end before any
    // character.
    if (!std::fgets(szLine, sizeof(szLine), f.get())) {
        UPDT_STEP_LOG(LOG_ERR, "failed to read uuid from %s, errno=%m", szPath);
        return -1;
    }
    std::snprintf(szOut, static_cast<size_t>(cbOut), "%s", szLine);
    StrChopNewline(szOut);
    return 0;
}

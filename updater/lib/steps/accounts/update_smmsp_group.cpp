// The administrator joins the mail-transfer group.
#include "steps/accounts/internal.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <string>

#include "kvlib_error.h"
#include "kvlib_file.h"

namespace {
constexpr const char* kGroupFile = "/etc/group";
// The colon ends the name, so a group such as "smmsp2" does not match.
constexpr const char* kSmmspKey = "smmsp:";
}  // namespace

// Reads the group line, lets SmmspLineWithAdmin build the new one and writes only when the two
// differ, so a repeated run leaves the file alone.
extern "C" int UpdateSmmspGroup(void)
{
    char szLine[1024] = {};
    if (KVLIBCFileGetLine(kGroupFile, kSmmspKey, szLine, sizeof(szLine), KVLIBC_FILE_LINE_PREFIX) <= 0) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileGetLine() failed! file=[%s] key=[%s] errno=[0x%04X]", kGroupFile, kSmmspKey,
                      KVLIBCErrGet());
        // No line found, or one too long for the buffer, is logged but does not fail the step.
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
    }
    std::string line;
    // Refused when the line has fewer than two colons, as in "smmsp:x"; the file stays untouched.
    if (!kivo::updt::SmmspLineWithAdmin(szLine, line)) {
        UPDT_STEP_LOG(LOG_ERR, "bad group line [%s] in %s", szLine, kGroupFile);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    // admin is a member already: the work of an earlier walk.
    if (line == szLine)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
    // Zero counts as failure too, since the line was found above under this same key.
    if (KVLIBCFileSetLine(kGroupFile, kSmmspKey, line.c_str(), KVLIBC_FILE_LINE_PREFIX) <= 0) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileSetLine() write %s failed! key=[%s] errno=[0x%04X]", kGroupFile, kSmmspKey,
                      KVLIBCErrGet());
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}

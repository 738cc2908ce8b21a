// System accounts leave the SMB password file: they never log in over SMB.
#include "steps/accounts/internal.h"
#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <cerrno>
#include <string>
#include <unistd.h>

#include "kivo_user.h"
#include "kvlib_error.h"

extern "C" int UpdateSmbpasswdRemoveSystemUsers(void)
{
    if (access(SZF_SMBPASSWD, F_OK) != 0)
        return -1;
    kivo::updt::LineRewrite how;
    // Dropped lines are never logged: they hold password hashes.
    how.onLine = [](std::string_view line, kivo::FileRewrite&) -> int {
        return kivo::updt::IsSystemSmbpasswdLine(line) ? 1 : 0;
    };
    // Owner, group and mode of the old file are kept; the new one is synced
    // before it replaces it, so a crash leaves one whole file.
    if (kivo::updt::RewriteFileLines(SZF_SMBPASSWD, how) < 0) {
        const int saved = errno;
        if (KVLIBCErrGet() == ERR_READ_FAILED || KVLIBCErrGet() == ERR_OPEN_FAILED)
            UPDT_STEP_LOG(LOG_ERR, "read smbpasswd failed (%m) %d", saved);
        else
            UPDT_STEP_LOG(LOG_ERR, "write [%s] failed (%m) %d", SZF_SMBPASSWD, saved);
        return -1;
    }
    return 0;
}

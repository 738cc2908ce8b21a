#include "steps/common/step_log.h"
#include "steps/net/net_steps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A rename that never replaces an existing file: the rules it would replace
// belong to another interface. Where the file system cannot rename that way,
// a hard link does the same check.
int RenameNoReplace(const char* szFrom, const char* szTo)
{
    if (renameat2(AT_FDCWD, szFrom, AT_FDCWD, szTo, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (link(szFrom, szTo) != 0)
        return -1;
    return unlink(szFrom);
}

}  // namespace

namespace kivo::updt {

int RenameFirewallFile(const char* szFrom, const char* szTo, int line)
{
    if (access(szFrom, F_OK) != 0)
        return 0;
    if (RenameNoReplace(szFrom, szTo) != 0) {
        const int e = errno;
        KIVO_LOG_AT(LOG_ERR, SZ_UPDT_STEP_SOURCE, line, "rename %s file failed! errno=%d/%m", szFrom, e);
        return -1;
    }
    return 0;
}

}  // namespace kivo::updt

/*
 * Creates a side directory, and its parent first if asked, open to all users. The work is done
 * with the effective user switched to root and switched back at the end. MakeOne reports whether a
 * directory is new, and SetDirAcl is run for new ones only.
 */
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/run_tool.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

namespace {

// The side-directory ACL is the ACL tool's business; its answer is not used.
void SetDirAcl(const char *szDir)
{
    KVLIBCExec("/usr/kivo/bin/kivoacltool", "-set-eadir-acl", szDir, nullptr, nullptr);
}

// 1 made, 0 already there, -1 (0x3C00 or 0x2A00).
int MakeOne(const char *szDir)
{
    // Asking mkdir directly leaves no gap between a check and the creation. An entry that exists
    // keeps its mode; a new one gets a chmod as well, because the umask narrows the mode given
    // here.
    if (mkdir(szDir, 0777) != 0) {
        if (errno == EEXIST)
            return 0;
        KVLIBC_ERR_SET(ERR_MKDIR_FAILED);
        return -1;
    }
    // Users write side files through the file services: open to all.
    if (chmod(szDir, 0777) != 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    return 1;
}

}  // namespace

extern "C" int KIVOEAMkdir(int bParentToo, const char *szDir)
{
    if (!kivo::NotAnOption(szDir))
        return -1;
    // From the switch on, errors are kept in r and not returned at once, so that control reaches
    // the line that restores the caller's user.
    const uid_t euid = geteuid();
    if (euid != 0 && seteuid(0) != 0) {
        KVLIBC_ERR_SET(ERR_MKDIR_FAILED);
        return -1;
    }
    int r = 0;
    if (bParentToo) {
        std::string dir(szDir);
        const size_t slash = dir.rfind('/');
        // A path without a slash has no parent to make, and one like "/a" has the root as its
        // parent; both are refused.
        if (slash == std::string::npos || slash == 0) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            r = -1;
        } else {
            const int made = MakeOne(dir.substr(0, slash).c_str());
            if (made < 0)
                r = -1;
            else if (made == 1)
                SetDirAcl(dir.substr(0, slash).c_str());
        }
    }
    // Skipped after a failure with the parent, without which this directory could not be made.
    if (r == 0) {
        const int made = MakeOne(szDir);
        // When the parent is handled too, the ACL tool is run for the parent alone and not for
        // szDir.
        if (made < 0)
            r = -1;
        else if (made == 1 && !bParentToo)
            SetDirAcl(szDir);
    }
    if (euid != 0)
        seteuid(euid);
    return r;
}

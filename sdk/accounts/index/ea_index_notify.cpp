/*
 * Turns one change of a path into a run of the media indexer: the paths are made absolute, the
 * operation picks an option, and a forked child runs the command, or the caller itself when the
 * fork fails. A rename (op 4) becomes a removal, an addition or a two-path rename, depending on
 * which side lies in a recycle bin. Changes that touch no media path end without a run.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_lock.h"

namespace {

void Run(const char *option, const char *a, const char *b)
{
    if (KVLIBCExec(SZF_MEDIA_INDEXER, option, a, b, nullptr) < 0)
        KIVO_LOG(LOG_ERR, "Failed to run exec. (%s)", std::strerror(errno));
}

}  // namespace

extern "C" void KIVOEAIndexNotify(const char *szPath, const char *szOldPath, int op)
{
    if (!KIVOIndexIsMediaSupported() || !szPath)
        return;
    char abs[4096], oldAbs[4096];
    const char *p = KIVOIndexAbsPathGet(szPath, abs, sizeof abs);
    if (!p)
        return;
    const char *option = nullptr, *a = p, *b = nullptr;
    if (op == 4) {
        if (!szOldPath) {
            KIVO_LOG(LOG_ERR, "Require both old and new names.");
            return;
        }
        const char *o = KIVOIndexAbsPathGet(szOldPath, oldAbs, sizeof oldAbs);
        if (!o)
            return;
        int newBin = 0, oldBin = 0;
        const bool n = KIVOIndexIsMediaPath(p, &newBin), old = KIVOIndexIsMediaPath(o, &oldBin);
        // A path in a bin is never a media path, so only the old side is tested. The option acts
        // on the old path, but whether it was a folder is read at the new one, where the entry now
        // is.
        if (newBin) {
            if (!old)
                return;
            struct stat st;
            option = stat(p, &st) == 0 && S_ISDIR(st.st_mode) ? "-D" : "-d";
            a = o;
        } else if (oldBin) {
            if (!n)
                return;
            option = "-A";
        } else {
            if (!n && !old)
                return;
            option = "-N";
            b = o;
        }
    } else {
        // Indexed by op: 1 gives "-a", 7 gives "-D", and a null slot such as 5 ends the call. The
        // range test must come first, as it guards the array.
        static const char *const kOptions[] = {nullptr, "-a", "-d", "-A", nullptr, nullptr, nullptr, "-D"};
        if (op < 1 || op > 7 || !kOptions[op] || !KIVOIndexIsMediaPath(p, nullptr))
            return;
        option = kOptions[op];
    }
    const int r = KVLIBCForkNoWaitChild();
    if (r == 0) {
        KVLIBCFileLockCloseAll();
        Run(option, a, b);
        // _exit skips the exit handlers and stdio buffers inherited from the caller, which would
        // otherwise run or be flushed twice.
        _exit(0);
    }
    if (r < 0) {
        KVLIBC_ERR_SET(ERR_FORK_FAILED);
        Run(option, a, b);
    }
}

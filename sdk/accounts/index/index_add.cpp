/*
 * Runs the media indexer on one path and waits for it to end. The answer is the child's pid once
 * it is reaped, 0 when there was nothing to run, or -1 when the fork or the wait failed; the
 * indexer's own exit status is not passed on. Modes 8 and 9 hand their text over as it is, while
 * other modes need a media path.
 */
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <syslog.h>
#include <sys/wait.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_exec.h"

extern "C" int KIVOIndexAdd(const char *szPath, int mode)
{
    if (!KIVOIndexIsMediaSupported())
        return 0;
    char abs[4096];
    const char *p = szPath;
    if ((mode == 8 || mode == 9) && p && *p == '-')
        return 0;  // the indexer would read it as an option
    if (mode != 8 && mode != 9) {
        p = KIVOIndexAbsPathGet(szPath, abs, sizeof abs);
        if (!p || !KIVOIndexIsMediaPath(p, nullptr))
            return 0;
    }
    const char *option = mode == 1 ? "-a" : mode == 2 ? "-D" : mode == 3 ? "-A" : mode == 8 ? "-O" : mode == 9 ? "-o" : nullptr;
    // The child must be waitable, whatever the caller set for SIGCHLD.
    struct sigaction old = {};
    sigaction(SIGCHLD, nullptr, &old);
    const bool noWait = old.sa_flags & SA_NOCLDWAIT;
    // With SA_NOCLDWAIT set, an ended child leaves no status and waitpid fails with ECHILD, so the
    // flag is cleared before the fork and restored after the wait.
    if (noWait) {
        struct sigaction act = old;
        act.sa_flags &= ~SA_NOCLDWAIT;
        sigaction(SIGCHLD, &act, nullptr);
    }
    const pid_t pid = KVLIBCForkCloseIO();
    if (pid == 0) {
        // The mode is tested in the child, so for an unknown one such as 4 the caller still gets a
        // pid.
        if (!option) {
            KIVO_LOG(LOG_ERR, "unknow index mode. (%d)", mode);
            _exit(1);
        }
        execl(SZF_MEDIA_INDEXER, SZF_MEDIA_INDEXER, option, p ? p : "", static_cast<char *>(nullptr));
        KIVO_LOG(LOG_ERR, "Failed to run kivoindex, mode=%d. reason = %s", mode, std::strerror(errno));
        _exit(1);
    }
    int r = -1;
    if (pid > 0) {
        int st = 0;
        // A signal can interrupt the wait; giving up then would leave the child unreaped.
        do
            r = waitpid(pid, &st, 0);
        while (r < 0 && errno == EINTR);
    }
    if (noWait)
        sigaction(SIGCHLD, &old, nullptr);
    return r;
}

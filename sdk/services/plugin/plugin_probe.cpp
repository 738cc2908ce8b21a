/*
 * Asks a plug-in for its interface version by running it in a child process and reading the first
 * line it prints through a pipe. One deadline covers all the reading, after which the child's
 * process group is killed and the child reaped, whether or not it had finished.
 */
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_plugin.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace kivo::plugin {

namespace {

// Does not return: a failed setup or exec exits with 127, which the parent notices as empty
// output.
void ChildExec(const char *szPath, int out)
{
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(null, 2) < 0)
        _exit(127);
    // Keeps descriptors the parent had open, such as lock files, from leaking into the plug-in.
    for (int fd = 3; fd < 1024; ++fd)
        close(fd);
    setpgid(0, 0);
    std::string path = std::string("PATH=") + kPluginPath;
    char *const envp[] = {path.data(), nullptr};
    char *const argv[] = {const_cast<char *>(szPath), const_cast<char *>("--sdk-mod-ver"), nullptr};
    execve(szPath, argv, envp);
    _exit(127);
}

}  // namespace

// The probe gets the same limit as a phase: a plug-in that hangs here would
// otherwise hold up every change of its event.
bool ProbeVersion(const char *szPath, char *szLine, int cbLine)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return false;
    }
    UniqueFd rd(fds[0]), wr(fds[1]);
    const pid_t pid = fork();
    if (pid < 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return false;
    }
    if (pid == 0)
        ChildExec(szPath, wr.get());
    // While the parent held its own write end, read would not report end of file when the child
    // exits.
    wr.reset();
    // Parent and child both make this call, so the group exists whichever of them runs first.
    setpgid(pid, pid);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(PLUGIN_TIMEOUT_SEC);
    int len = 0;
    bool eol = false, eof = false;
    while (!eol && !eof && len < cbLine - 1) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is worked out anew on each pass, so a plug-in that trickles out bytes or a
        // signal cannot extend the limit.
        if (left.count() <= 0)
            break;
        struct pollfd p = {rd.get(), POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        const ssize_t n = read(rd.get(), szLine + len, cbLine - 1 - len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            eof = true;
            break;
        }
        for (ssize_t i = 0; i < n; ++i)
            if (szLine[len + i] == '\n') {
                // Keeps the newline and drops what came after it: "1.0\nabc" gives a length of 4.
                len += static_cast<int>(i) + 1;
                eol = true;
                break;
            }
        if (!eol)
            len += static_cast<int>(n);
    }
    szLine[len] = '\0';
    // Whatever it still does, it is done now.
    kill(-pid, SIGKILL);
    // Reaches the child even if it never got its own group.
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // A partial line at the deadline still counts as output; only an empty one fails.
    if (len == 0) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return false;
    }
    return true;
}

}  // namespace kivo::plugin

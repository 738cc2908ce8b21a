// devsim: builds simulated devices and runs commands inside them.
#include <cstdio>
#include <cstring>
#include <csignal>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "commands.h"
#include "sandbox.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: devsim root ROOT [options]         build or refresh a device root\n"
                 "       devsim run ROOT [--net] [--build DIR] [--syslog FILE] -- CMD...\n"
                 "                                          run CMD inside ROOT; --syslog keeps\n"
                 "                                          its syslog lines in FILE\n"
                 "%s"
                 "A command without its arguments prints its options; tools/devsim/README.md\n"
                 "describes them all.\n",
                 devsim::ExtraUsage());
    return 2;
}

// Keeps what the command sends to /dev/log in a file of the host, as the
// device's syslog would, until the command has ended.
pid_t StartSyslogKeeper(const std::string& outPath)
{
    FILE* out = std::fopen(outPath.c_str(), "a");
    if (!out)
        return -1;
    // A socket node left by an earlier run would make bind fail.
    unlink("/dev/log");
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, "/dev/log", sizeof addr.sun_path - 1);
    // Bound before the fork, so lines the command sends early queue in the socket until the keeper
    // reads them.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::fclose(out);
        return -1;
    }
    pid_t pid = fork();
    // The caller drops its copies; a failed fork leaves here too, returning -1.
    if (pid != 0) {
        close(fd);
        std::fclose(out);
        return pid;
    }
    char buf[8192];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
        if (n <= 0)
            continue;
        // Senders may end a datagram with a newline or NUL: "x\n\0" shrinks from 3 bytes to 1, and
        // the print below adds one newline.
        while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\0'))
            --n;
        buf[n] = '\0';
        std::fprintf(out, "%s\n", buf);
        // The keeper ends by SIGKILL, which would lose lines still in the buffer.
        std::fflush(out);
    }
}

int CmdRun(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    devsim::SandboxOptions opt;
    std::string syslogFile;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--net") == 0)
            opt.network = true;
        else if (std::strcmp(argv[i], "--build") == 0 && i + 1 < argc)
            opt.bindBuild = argv[++i];
        else if (std::strcmp(argv[i], "--syslog") == 0 && i + 1 < argc)
            syslogFile = argv[++i];
        else
            return Usage();
    }
    // i stands on "--", or on argc when there was none. "ROOT -- ls" gives argc 3 and i 1, so
    // argv[2] is the command; "ROOT --" is refused.
    if (i + 1 >= argc)
        return Usage();
    // The keeper's file is opened before the chroot, so it is the host's.
    FILE* keep = nullptr;
    // Mode "w" empties the file once per run; the keeper later opens it again to append.
    if (!syslogFile.empty() && !(keep = std::fopen(syslogFile.c_str(), "w"))) {
        std::perror(syslogFile.c_str());
        return 2;
    }
    if (std::string e = devsim::EnterDeviceRoot(argv[0], opt); !e.empty()) {
        std::fprintf(stderr, "devsim: %s\n", e.c_str());
        return 2;
    }
    // With no log to keep, the command replaces this process, so its exit status and signals reach
    // the caller directly.
    if (!keep) {
        execvp(argv[i + 1], argv + i + 1);
        std::perror(argv[i + 1]);
        return 127;
    }
    // The host's path means nothing after the chroot, but the open descriptor's entry in /proc
    // still leads to the file.
    const std::string keepPath = "/proc/self/fd/" + std::to_string(fileno(keep));
    pid_t keeper = StartSyslogKeeper(keepPath);
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[i + 1], argv + i + 1);
        std::perror(argv[i + 1]);
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    int st = 0;
    waitpid(child, &st, 0);
    usleep(100 * 1000);  // let the last lines arrive
    // The test also keeps a failed start's -1 away from kill, where it would mean every process.
    if (keeper > 0)
        kill(keeper, SIGKILL);
    // As a shell reports it: exit 3 gives 3, death by signal 9 gives 137.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string cmd = argv[1];
    if (cmd == "run")
        return CmdRun(argc - 2, argv + 2);
    // -1 stands for a command Dispatch does not take and leads to the usage text; other values
    // become the exit status.
    if (int rc = devsim::Dispatch(cmd.c_str(), argc - 2, argv + 2); rc != -1)
        return rc;
    return Usage();
}

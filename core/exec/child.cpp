#include "internal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace kivo::core::exec {

void NullStdio()
{
    int fd = ::open("/dev/null", O_RDWR);
    if (fd < 0)
        return;
    ::dup2(fd, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    if (fd > 2)
        ::close(fd);
}

namespace {

// The child of StartStandardChild, in the memory it borrows: system calls only.
[[noreturn]] void BorrowingChild(const char* prog, char* const argv[], char* const envp[], const sigset_t* mask)
{
    // No handler of ours may run in the borrowed memory: a signal that comes
    // before the exec takes its default action in the child alone.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction sa;
        if (::sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN) {
            sa.sa_handler = SIG_DFL;
            sa.sa_flags = 0;
            ::sigaction(sig, &sa, nullptr);
        }
    }
    ::pthread_sigmask(SIG_SETMASK, mask, nullptr);
    NullStdio();
    ::setsid();
    if (::chdir("/") != 0) {
        // Not fatal: the program runs where the caller was.
    }
    ::execve(prog, argv, envp);
    ::_exit(255);
}

}  // namespace

int StartStandardChild(const char* prog, char* const argv[], pid_t* pid)
{
    // The child borrows this process's memory until its exec instead of
    // copying it: a plug-in phase starts one script after another from a
    // copy of its caller, and copying that copy again for each script costs
    // more than the script. The lock files need no closing in it: they are
    // close-on-exec.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const int savedErrno = errno;
    const pid_t p = ::vfork();
    if (p == 0)
        BorrowingChild(prog, argv, environ, &old);
    const int forkErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (p < 0) {
        errno = forkErrno;
        return -1;
    }
    errno = savedErrno;  // the child's calls set the errno we share
    *pid = p;
    return 1;
}

int SpawnStandardChild(const char* prog, char* const argv[], char* const envp[], pid_t* pid)
{
    // The same child as StartStandardChild, started by the C library: a
    // service walk starts dozens of scripts. Lock files are close-on-exec, so
    // the child holds none.
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&fa) != 0)
        return -1;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&fa);
        return -1;
    }
    int rc = posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDWR, 0);
    rc = rc ? rc : posix_spawn_file_actions_adddup2(&fa, 0, 1);
    rc = rc ? rc : posix_spawn_file_actions_adddup2(&fa, 0, 2);
    rc = rc ? rc : posix_spawn_file_actions_addchdir_np(&fa, "/");
    rc = rc ? rc : posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    if (rc == 0)
        rc = ::posix_spawn(pid, prog, &fa, &attr, argv, envp ? envp : environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc == 0)
        return 1;
    // The program could not be started; the library has reaped its child.
    return rc == ENOMEM || rc == EAGAIN ? -1 : 0;
}

ChildWaitScope::ChildWaitScope()
{
    if (::sigaction(SIGCHLD, nullptr, &old_) != 0)
        return;
    if (old_.sa_flags & SA_NOCLDWAIT) {
        struct sigaction act = old_;
        act.sa_flags &= ~SA_NOCLDWAIT;
        changed_ = ::sigaction(SIGCHLD, &act, nullptr) == 0;
    }
}

ChildWaitScope::~ChildWaitScope()
{
    if (changed_)
        ::sigaction(SIGCHLD, &old_, nullptr);
}

bool ChildWaitScope::Install(void (*handler)(int))
{
    struct sigaction act {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;
    if (::sigaction(SIGCHLD, &act, nullptr) != 0)
        return false;
    changed_ = true;
    return true;
}

int ExitStatusOf(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

int WaitExitStatus(pid_t pid, int echildResult)
{
    int st = 0;
    pid_t r;
    do
        r = ::waitpid(pid, &st, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return errno == ECHILD ? echildResult : -1;
    return ExitStatusOf(st);
}

bool MakeProgramArgs(const std::vector<std::string>& argv, ProgramArgs& out)
{
    if (argv.empty()) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    try {
        for (const auto& a : argv)
            out.argv.push_back(const_cast<char*>(a.c_str()));
        out.argv.push_back(nullptr);
        if (const char* p = std::getenv("PATH"))
            out.path = std::string("PATH=") + p;
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return false;
    }
    out.envp[0] = out.path.empty() ? nullptr : out.path.data();
    out.search = argv[0].find('/') == std::string::npos;
    return true;
}

void ExecProgram(ProgramArgs& args)
{
    KVLIBCFileLockCloseAll();
    ::signal(SIGPIPE, SIG_DFL);
    if (args.search)
        ::execvpe(args.argv[0], args.argv.data(), args.envp);
    else
        ::execve(args.argv[0], args.argv.data(), args.envp);
    ::_exit(255);
}

}  // namespace kivo::core::exec

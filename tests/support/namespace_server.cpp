/*
 * Test peers run here as real process trees in namespaces of their own, joined to the test program
 * by a veth pair. Start writes the peer's files, forks a keeper that makes the namespaces, and
 * then follows a fixed exchange over two pipes: the keeper reports its namespaces, the parent puts
 * the veth end in, the keeper is told to go on, and it sends back the pid of the first process.
 * That pid is what Exec enters the peer by, while Stop and WaitReady work through the keeper.
 * Separately, the test program can move itself into a private network and later clear it of
 * processes.
 */
#include "namespace_server.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_cxx/raii.h"

namespace kivo::test {

namespace {
// -1 until tried, then 1 for success or 0 for failure.
int gOwnNetwork = -1;
}  // namespace

// The first call settles the result for the whole program: later calls repeat it without another
// attempt, and their host name is ignored.
bool EnterOwnNetwork(const char* szHostName)
{
    int& done = gOwnNetwork;
    if (done < 0) {
        done = ::unshare(CLONE_NEWNET | CLONE_NEWUTS) == 0 &&
               ::sethostname(szHostName, std::char_traits<char>::length(szHostName)) == 0 &&
               Run("ip link set lo up") == 0;
    }
    return done == 1;
}

void EndOwnNetworkProcesses()
{
    if (gOwnNetwork != 1)
        return;  // the network is the machine's: its processes are not ours
    char self[64] = "";
    if (::readlink("/proc/self/ns/net", self, sizeof self - 1) <= 0)
        return;
    // Killing is repeated because a process may fork between the directory scan and its own end.
    // Only a pass that finds nobody ends the loop early; otherwise it stops after 50 rounds, about
    // five seconds of pauses.
    for (int round = 0; round < 50; ++round) {
        bool any = false;
        DIR* d = ::opendir("/proc");
        if (!d)
            return;
        while (dirent* e = ::readdir(d)) {
            // Names that are not numbers become 0 here and are skipped.
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0 || pid == ::getpid())
                continue;
            char ns[64] = "";
            const std::string link = std::string("/proc/") + e->d_name + "/ns/net";
            if (::readlink(link.c_str(), ns, sizeof ns - 1) > 0 && std::strcmp(ns, self) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, WNOHANG);
                any = true;
            }
        }
        ::closedir(d);
        if (!any)
            return;
        ::usleep(100000);
    }
}

namespace {

constexpr const char* kBasicPasswd = "root:x:0:0:root:/root:/bin/sh\n"
                                     "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n";
constexpr const char* kBasicGroup = "root:x:0:\nusers:x:100:\nnogroup:x:65534:\n";

// True only when all n bytes came: end of file or an error part way gives false, which is how a
// dead partner at the other end of the pipe is noticed.
bool ReadAll(int fd, void* p, size_t n)
{
    auto* c = static_cast<char*>(p);
    while (n > 0) {
        const ssize_t r = ::read(fd, c, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        c += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The first process of the new namespaces: the peer's folders over the
// device's, a /proc of its own, then the script. Only system calls between
// fork and exec: the test program may have threads.
[[noreturn]] void RunInit(const std::string& dir, const std::vector<std::string>& ownDirs)
{
    // The keeper blocked SIGTERM and SIGCHLD before forking, and a signal mask survives exec, so
    // without this the script and its programs would start with both blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (const std::string& d : ownDirs)
        if (::mount((dir + "/own" + d).c_str(), d.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(122);
    // The new /proc must be mounted from inside the PID namespace, because a proc mount shows the
    // processes of the namespace that mounted it.
    if (::mount((dir + "/etc").c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        _exit(123);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    const std::string script = dir + "/init.sh";
    const std::string log = dir + "/init.log";
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl("/bin/sh", "sh", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// Our child: it made the namespaces and waits for their first process, which
// it ends on SIGTERM; the kernel then ends every other process in them, and
// the wait returns only when they are all gone.
[[noreturn]] void RunKeeper(const std::string& dir, const std::vector<std::string>& ownDirs, int up, int go)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // CLONE_NEWPID leaves the caller where it is and applies to its children: the next fork
    // becomes process 1 of the new namespace, while the keeper still sees that child under the pid
    // the test program would use.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWPID) != 0)
        _exit(120);
    char c = 1;
    kivo::WriteAll(up, &c, 1);
    if (!ReadAll(go, &c, 1))
        _exit(121);
    // Both signals are blocked before the fork, so a first process that ends at once leaves its
    // SIGCHLD pending for sigwait instead of being missed.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    const pid_t init = ::fork();
    if (init == 0)
        RunInit(dir, ownDirs);
    kivo::WriteAll(up, &init, sizeof init);
    for (;;) {
        int sig = 0;
        if (::sigwait(&set, &sig) != 0)
            continue;
        if (sig == SIGTERM) {
            ::kill(init, SIGKILL);
            ::waitpid(init, nullptr, 0);
            _exit(0);
        }
        // The first process ended by itself, so the keeper exits too, and its parent can learn of
        // it by waiting on the keeper.
        if (::waitpid(init, nullptr, WNOHANG) == init)
            _exit(1);
    }
}

}  // namespace

// Any server already running is stopped first. A failure after the fork also goes through Stop, so
// an error text means no keeper is left behind.
std::string NamespaceServer::Start(const Options& opt)
{
    Stop();
    subnet_ = opt.subnet;
    dir_ = opt.dir;
    RemoveAll(dir_);
    WriteFile(dir_ + "/etc/passwd", kBasicPasswd);
    WriteFile(dir_ + "/etc/group", kBasicGroup);
    WriteFile(dir_ + "/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\nhosts: files dns\n");
    WriteFile(dir_ + "/etc/hosts", "127.0.0.1 localhost\n");
    WriteFile(dir_ + "/etc/resolv.conf", "nameserver " + Address() + "\n");
    // The bind mount hides the device's whole /etc, so the loader's cache is copied in for the
    // peer's programs.
    WriteFile(dir_ + "/etc/ld.so.cache", ReadFile("/etc/ld.so.cache"));
    // Written after the basic files, so an entry with the same name, such as "hosts", replaces the
    // basic one.
    for (const auto& [name, text] : opt.etc)
        WriteFile(dir_ + "/etc/" + name, text);
    for (const std::string& d : opt.ownDirs) {
        // Two folders are needed: the empty source under own, and the mount point on the device,
        // which must exist before the bind.
        Run("mkdir -p '" + dir_ + "/own" + d + "' '" + d + "'");
    }
    WriteFile(dir_ + "/init.sh", "ip link set lo up && ip addr add " + Address() +
                                     "/24 dev eth0 && ip link set eth0 up || exit 1\n" + opt.script);

    int up[2], go[2];
    if (::pipe2(up, O_CLOEXEC) != 0)
        return "pipe";
    if (::pipe2(go, O_CLOEXEC) != 0) {
        ::close(up[0]);
        ::close(up[1]);
        return "pipe";
    }
    const pid_t keeper = ::fork();
    if (keeper == 0)
        RunKeeper(dir_, opt.ownDirs, up[1], go[0]);
    ::close(up[1]);
    ::close(go[0]);
    std::string err;
    char c = 0;
    if (keeper < 0) {
        err = "fork";
    } else {
        keeper_ = keeper;
        if (!ReadAll(up[0], &c, 1)) {
            err = "the peer's namespaces could not be made";
        } else {
            const std::string own = "kivopeer" + std::to_string(subnet_);
            if (Run("ip link add " + own + " type veth peer name eth0 netns " + std::to_string(keeper) +
                    " && ip addr add " + DeviceAddress() + "/24 dev " + own + " && ip link set " + own + " up") != 0)
                err = "the veth pair could not be made";
        }
    }
    if (err.empty()) {
        // Sent only once eth0 exists, since the script's first line configures it and exits with 1
        // if that fails.
        kivo::WriteAll(go[1], &c, 1);
        if (!ReadAll(up[0], &init_, sizeof init_))
            err = "the peer's first process did not start";
    }
    ::close(up[0]);
    ::close(go[1]);
    if (!err.empty())
        Stop();
    return err;
}

void NamespaceServer::Stop()
{
    if (keeper_ <= 0)
        return;
    ::kill(keeper_, SIGTERM);
    while (::waitpid(keeper_, nullptr, 0) < 0 && errno == EINTR) {
    }
    keeper_ = -1;
    init_ = -1;
}

// A true from the inner function only ends the wait; the result is ready, which stays false unless
// probe itself succeeded.
bool NamespaceServer::WaitReady(const std::function<bool()>& probe, std::chrono::seconds within)
{
    bool ready = false;
    WaitUntil(
        [&] {
            // The keeper ends when the first process does.
            if (keeper_ <= 0 || ::waitpid(keeper_, nullptr, WNOHANG) != 0)
                return true;
            return ready = probe();
        },
        within);
    return ready;
}

int NamespaceServer::Exec(const std::string& cmd, std::string* out) const
{
    if (init_ <= 0)
        return -1;
    // The command travels inside single quotes, so each quote in it closes the string, adds an
    // escaped quote and opens it again: it's becomes it'\''s.
    std::string quoted;
    for (const char ch : cmd)
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return Run("nsenter -t " + std::to_string(init_) + " -m -n -p -r -w /bin/sh -c '" + quoted + "' 2>&1", out);
}

}  // namespace kivo::test

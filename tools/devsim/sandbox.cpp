#include "sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace devsim {
namespace {

constexpr const char* kMarker = "/.devsim/inside";

std::string Err(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

void Touch(const std::string& path)
{
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

bool Exists(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

std::string BindFile(const std::string& src, const std::string& dst, bool readOnly)
{
    if (!Exists(dst))
        Touch(dst);
    if (::mount(src.c_str(), dst.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return Err("bind " + src);
    if (readOnly &&
        ::mount(nullptr, dst.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return Err("remount ro " + dst);
    return {};
}

std::string BindDir(const std::string& src, const std::string& dst, bool readOnly)
{
    fs::create_directories(dst);
    if (::mount(src.c_str(), dst.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return Err("bind " + src);
    if (readOnly &&
        ::mount(nullptr, dst.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return Err("remount ro " + dst);
    return {};
}

// Fixture files under ROOT/.devsim/proc replace entries of the real /proc.
// An entry the host kernel lacks (the maker's extensions) cannot be bound
// over, so its folder becomes a tmpfs holding copies of the real entries
// plus the fixture's.
std::string OverlayProcFixtures(const std::string& root)
{
    const std::string fixRoot = root + "/.devsim/proc";
    if (!Exists(fixRoot))
        return {};
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(fixRoot, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->is_regular_file())
            files.push_back(it->path());
    }
    std::vector<std::string> shadowed;
    for (const auto& f : files) {
        const std::string rel = fs::relative(f, fixRoot).string();
        const std::string procPath = "/proc/" + rel;
        // The root's fresh /proc, not this process's: entered from inside
        // another root, ours shows that root's fixtures.
        const std::string target = root + procPath;
        if (Exists(target)) {
            if (auto e = BindFile(f.string(), target, true); !e.empty())
                return e;
            continue;
        }
        // Find the nearest folder that exists in the real /proc.
        fs::path dir = fs::path(procPath).parent_path();
        while (!Exists(root + dir.string()))
            dir = dir.parent_path();
        const std::string d = dir.string();
        // /proc itself cannot be shadowed (the process needs it); an entry
        // the host lacks at the top level is simply absent.
        if (d == "/proc")
            continue;
        bool done = false;
        for (const auto& s : shadowed)
            done = done || s == d;
        if (done)
            continue;
        // Copy the real entries first, then shadow the folder with them.
        const std::string stash = root + "/.devsim/procstash" + d;
        fs::create_directories(stash);
        if (DIR* dp = ::opendir((root + d).c_str())) {
            while (dirent* de = ::readdir(dp)) {
                if (de->d_type != DT_REG)
                    continue;
                std::ifstream in(root + d + "/" + de->d_name);
                std::ofstream out(stash + "/" + de->d_name);
                out << in.rdbuf();
            }
            ::closedir(dp);
        }
        if (::mount("devsim", (root + d).c_str(), "tmpfs", 0, "mode=0555") != 0)
            return Err("tmpfs " + d);
        for (const auto& e : fs::directory_iterator(stash))
            fs::copy_file(e.path(), root + d + "/" + e.path().filename().string(),
                          fs::copy_options::overwrite_existing, ec);
        shadowed.push_back(d);
    }
    // Fixture files inside shadowed folders are plain copies.
    for (const auto& f : files) {
        const std::string rel = fs::relative(f, fixRoot).string();
        const std::string target = root + "/proc/" + rel;
        for (const auto& s : shadowed) {
            if (("/proc/" + rel).rfind(s + "/", 0) == 0) {
                fs::create_directories(fs::path(target).parent_path());
                fs::copy_file(f, target, fs::copy_options::overwrite_existing, ec);
            }
        }
    }
    return {};
}

std::string SetUpNetwork()
{
    // A veth pair lives wholly in the new namespace; it reports 10000 Mb/s.
    if (std::system("ip link set lo up && ip link add eth0 type veth peer name veth0 && "
                    "ip link set veth0 up && ip link set eth0 up") != 0)
        return "could not create eth0 (is iproute2 installed?)";
    return {};
}

}  // namespace

void LayRootSkeleton(const std::string& root)
{
    for (const char* d : {"etc", "etc.defaults", "tmp", "var/log", "var/run", "var/spool", "dev",
                          "proc", "sys", "usr", "volume1", "mnt", "root", ".devsim/usr-upper",
                          ".devsim/usr-work", ".devsim/proc", ".devsim/build", ".devsim/src"})
        fs::create_directories(root + "/" + d);
    ::chmod((root + "/tmp").c_str(), 01777);
    // Merged /usr, as on the host: the device's /bin is /usr/bin of the overlay.
    for (const char* l : {"bin", "sbin", "lib", "lib32", "lib64", "libx32"}) {
        const std::string link = root + "/" + l;
        if (Exists(std::string("/") + l) && !Exists(link))
            ::symlink((std::string("usr/") + l).c_str(), link.c_str());
    }
    // What host programs need of /etc to start: the loader cache and root's
    // account, kept apart from the device's own files the tests write.
    std::error_code ec;
    if (!Exists(root + "/etc/ld.so.cache"))
        fs::copy_file("/etc/ld.so.cache", root + "/etc/ld.so.cache", ec);
    if (!Exists(root + "/etc/passwd")) {
        std::ofstream(root + "/etc/passwd") << "root:x:0:0:root:/root:/bin/sh\n";
        std::ofstream(root + "/etc/group") << "root:x:0:\n";
    }
    // The device's su, which the steps run as root: without a PAM stack it
    // refuses, and only after its failure delay, a second at every call.
    fs::create_directories(root + "/etc/pam.d", ec);
    for (const char* service : {"su", "su-l"})
        if (!Exists(root + "/etc/pam.d/" + service))
            std::ofstream(root + "/etc/pam.d/" + service)
                << "auth sufficient pam_rootok.so\nauth required pam_deny.so\n"
                   "account required pam_permit.so\nsession required pam_permit.so\n"
                   "password required pam_deny.so\n";
    // The C library counts the processors from this file, as on a board;
    // without it every count parses /proc/stat (each B-tree open asks).
    if (!Exists(root + "/sys/devices/system/cpu/online")) {
        fs::create_directories(root + "/sys/devices/system/cpu", ec);
        std::ifstream host("/sys/devices/system/cpu/online");
        std::string cpus;
        if (!std::getline(host, cpus) || cpus.empty())
            cpus = "0";
        std::ofstream(root + "/sys/devices/system/cpu/online") << cpus << "\n";
    }
    // Keep the host's disks and arrays out of sight unless a fixture says otherwise.
    if (!Exists(root + "/.devsim/proc/partitions"))
        std::ofstream(root + "/.devsim/proc/partitions") << "major minor  #blocks  name\n\n";
    if (!Exists(root + "/.devsim/proc/mdstat"))
        std::ofstream(root + "/.devsim/proc/mdstat")
            << "Personalities : \nunused devices: <none>\n";
}

bool InsideDeviceRoot()
{
    return Exists(kMarker);
}

std::string EnterDeviceRoot(const std::string& rootIn, const SandboxOptions& opt)
{
    std::error_code ec;
    const std::string root = fs::canonical(rootIn, ec).string();
    if (ec)
        return "no such device root: " + rootIn;
    LayRootSkeleton(root);

    // Its own System V IPC too: semaphores a run creates end with it.
    if (::unshare(CLONE_NEWNS | CLONE_NEWIPC | (opt.network ? CLONE_NEWNET : 0)) != 0)
        return Err("unshare (devsim needs root)");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Err("make / private");
    if (opt.network) {
        if (auto e = SetUpNetwork(); !e.empty())
            return e;
    }

    // The device root itself is a mount, so that its own bind mounts and
    // loop mounts disappear with the namespace.
    if (::mount(root.c_str(), root.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return Err("bind root");

    const std::string ovl = "lowerdir=/usr,upperdir=" + root + "/.devsim/usr-upper,workdir=" +
                            root + "/.devsim/usr-work";
    if (::mount("devsim", (root + "/usr").c_str(), "overlay", 0, ovl.c_str()) != 0)
        return Err("overlay /usr");

    if (opt.realStorage) {
        if (auto e = BindDir("/dev", root + "/dev", false); !e.empty())
            return e;
        if (auto e = BindDir("/sys", root + "/sys", false); !e.empty())
            return e;
    }
    for (const char* dev : {"null", "zero", "full", "random", "urandom", "tty"}) {
        if (opt.realStorage)
            break;
        if (auto e = BindFile(std::string("/dev/") + dev, root + "/dev/" + dev, false); !e.empty())
            return e;
    }
    // FUSE serves the NTFS volumes of external disks, where the host has it.
    if (!opt.realStorage && Exists("/dev/fuse"))
        BindFile("/dev/fuse", root + "/dev/fuse", false);
    // Loop devices serve the simulated disks, flash and volumes.
    if (DIR* dp = opt.realStorage ? nullptr : ::opendir("/dev")) {
        while (dirent* de = ::readdir(dp)) {
            if (std::strncmp(de->d_name, "loop", 4) == 0)
                BindFile(std::string("/dev/") + de->d_name, root + "/dev/" + de->d_name, false);
        }
        ::closedir(dp);
    }
    if (!opt.realStorage) {
        fs::create_directories(root + "/dev/shm");
        ::mount("devsim", (root + "/dev/shm").c_str(), "tmpfs", 0, "mode=1777");
    }

    if (::mount("proc", (root + "/proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                nullptr) != 0)
        return Err("mount /proc");
    if (!opt.realStorage)
        if (auto e = OverlayProcFixtures(root); !e.empty())
            return e;
    // /sys is the root's own folder: fixture trees only, never the host's disks.

    if (!opt.bindBuild.empty())
        if (auto e = BindDir(opt.bindBuild, root + "/.devsim/build", true); !e.empty())
            return e;
    if (!opt.bindSource.empty())
        if (auto e = BindDir(opt.bindSource, root + "/.devsim/src", true); !e.empty())
            return e;
    if (!opt.bindWork.empty())
        if (auto e = BindDir(opt.bindWork, root + "/.devsim/work", false); !e.empty())
            return e;

    if (opt.bindProgram) {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return Err("readlink /proc/self/exe");
        self[n] = '\0';
        fs::create_directories(root + fs::path(self).parent_path().string(), ec);
        if (auto e = BindFile(self, root + self, true); !e.empty())
            return e;
    }

    if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0)
        return Err("chroot");
    Touch(kMarker);
    ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    return {};
}

namespace {

pid_t gEntered = -1;

void PassOn(int sig)
{
    if (gEntered > 0)
        ::kill(gEntered, sig);
}

// The first process of the program's own process-id namespace: the program
// proper runs in a child of it, and this one reaps whatever is left to it
// (a daemon's orphans would stay zombies under a program that never waits
// for them) and passes the caller's signals on, which the kernel would not
// deliver to a namespace's first process without a handler. It ends with
// the program's status, a signal as 128 + its number; its end takes every
// process still in the namespace with it.
[[noreturn]] void RunAsNamespaceInit(pid_t program)
{
    gEntered = program;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(sig, PassOn);
    for (;;) {
        int status = 0;
        const pid_t p = ::waitpid(-1, &status, 0);
        if (p == program)
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        if (p < 0 && errno != EINTR)
            ::_exit(2);
    }
}

// Goes on past what it cannot remove: a walk stopped at its first failure
// would leave the rest of the root behind.
int RemoveOne(const char* path, const struct stat*, int type, struct FTW*)
{
    (void)(type == FTW_DP ? ::rmdir(path) : ::unlink(path));
    return 0;
}

}  // namespace

std::string EnterFreshDeviceRoot(const std::string& tag, const SandboxOptions& opt,
                                 const std::function<std::string(const std::string&)>& prepare)
{
    std::string tmpl = "/tmp/kivo-" + tag + "-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        return Err("mkdtemp");
    const std::string root = tmpl;
    if (prepare) {
        if (std::string e = prepare(root); !e.empty())
            return "cannot build a device root: " + e;
    }
    std::fflush(nullptr);
    // Its own process ids: a lookup or a kill by name (killall, a pid file's
    // check) reaches the program's own processes only, never the machine's
    // or another program's that runs beside it.
    if (::unshare(CLONE_NEWPID) != 0)
        return Err("unshare the process ids");
    // Its read end tells the child whether this process is still there: in
    // the new namespace its parent's id reads 0.
    int alive[2];
    if (::pipe2(alive, O_CLOEXEC) != 0)
        return Err("pipe");
    const pid_t child = ::fork();
    if (child < 0)
        return Err("fork");
    if (child == 0) {
        // Nothing of the program may outlive the one that cleans up after it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(alive[1]);
        pollfd gone{alive[0], POLLIN, 0};
        if (::poll(&gone, 1, 0) != 0)
            ::_exit(2);
        ::close(alive[0]);
        if (std::string e = EnterDeviceRoot(root, opt); !e.empty())
            return e;
        // The /proc just mounted lists this namespace: the program runs below its first process.
        const pid_t program = ::fork();
        if (program < 0)
            return Err("fork");
        if (program > 0)
            RunAsNamespaceInit(program);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        return "";
    }
    ::close(alive[0]);
    gEntered = child;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(sig, PassOn);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (std::getenv("KIVO_KEEP_DEVROOT")) {
        std::fprintf(stderr, "device root kept: %s\n", root.c_str());
    } else {
        // The mounts of the root lived in the child's namespace only; here it
        // is a plain folder. FTW_MOUNT: never into a file system mounted below.
        // A second walk takes what a process of the program still wrote
        // while the first one ran.
        for (int pass = 0; pass < 2 && ::access(root.c_str(), F_OK) == 0; ++pass)
            ::nftw(root.c_str(), RemoveOne, 64, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
        if (::access(root.c_str(), F_OK) == 0)
            std::fprintf(stderr, "device root not wholly removed: %s\n", root.c_str());
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    // _exit: the leak check and exit handlers belong to the program, which ran
    // in the child; out here there may be no /proc for them (a test VM).
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
}

}  // namespace devsim

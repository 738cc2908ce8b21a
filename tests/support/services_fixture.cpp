/*
 * Gives service tests start scripts that record their calls, a child process that holds a lock,
 * and a network with a card of its own. The test and the scripts meet in files under /tmp: the
 * record that RcRecord reads and the exit codes that SetRcExit writes, both emptied by
 * InstallRcScripts. LockHolder uses LockHeldElsewhere to see that its child really has the lock
 * before its constructor returns.
 */
#include "services_fixture.h"

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "kvlib_lock.h"

namespace kivo::test {

void InstallRcScripts(const std::vector<std::string>& names)
{
    const std::string body = ReadFile(SourceDir() + "/tools/devsim/fakes/rc_script");
    for (const auto& n : names)
        WriteFile(std::string(kRcDir) + "/" + n, body, 0755);
    ClearRcRecord();
    RemoveAll("/tmp/rc.exit");
}

std::vector<std::string> RcRecord()
{
    std::vector<std::string> lines;
    // No record file means that no script has run, which gives an empty list.
    const std::string text = FileExists("/tmp/rc.record") ? ReadFile("/tmp/rc.record") : "";
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        // A last line without a newline is kept, while a newline at the end adds no empty line:
        // "a\nb" and "a\nb\n" both give two lines.
        lines.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    return lines;
}

void ClearRcRecord()
{
    RemoveAll("/tmp/rc.record");
}

void SetRcExit(const std::string& name, int status)
{
    WriteFile("/tmp/rc.exit/" + name, std::to_string(status) + "\n");
}

bool LockHeldElsewhere(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // LOCK_NB makes this a try that returns at once, and closing the file gives back a lock that
    // was won. A file that cannot be opened counts as not held.
    const bool busy = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0)
        close(fd);
    return busy;
}

LockHolder::LockHolder(const std::string& lockName)
{
    KVLIBCFileLockCheckDir();
    const std::string path = std::string(KVLIB_LOCK_DIR) + "lock_" + lockName;
    pid_ = fork();
    if (pid_ == 0) {
        // Makes the child the leader of its own group, so the destructor can reach flock and its
        // sleep through one number.
        setpgid(0, 0);
        execl("/usr/bin/flock", "flock", "-x", path.c_str(), "/bin/sleep", "60", (char*)nullptr);
        // _exit, because a normal exit would run the test process's exit handlers in the forked
        // copy.
        _exit(127);
    }
    // The child needs a moment to get the lock, and held() stays false if it never does. The sleep
    // of 60 seconds is also the longest the lock lasts.
    held_ = pid_ > 0 && WaitUntil([&] { return LockHeldElsewhere(path); });
}

LockHolder::~LockHolder()
{
    if (pid_ > 0) {
        // flock's child sleep holds the lock too: end the whole group.
        kill(-pid_, SIGKILL);
        // Reaches the child by itself in case it has not yet made its group; waitpid then collects
        // it, so no zombie is left.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool EnterEth0Namespace()
{
    if (::unshare(CLONE_NEWNET | CLONE_NEWUTS) != 0 || ::sethostname("nas", 3) != 0)
        return false;
    // A sysfs mount shows the network namespace it was made in, so a new one is mounted and its
    // net folders are bound over the old ones. Both ends of the veth pair are set up, as eth0 has
    // no carrier while its peer is down.
    if (Run("ip link add eth0 type veth peer name veth0 && "
            "ip link set eth0 address 00:11:32:aa:bb:cc && ip link set eth0 up && "
            "ip link set veth0 up && mkdir -p /tmp/.netsys /sys/class/net "
            "/sys/devices/virtual/net && mount -t sysfs netsys /tmp/.netsys && "
            "mount --bind /tmp/.netsys/class/net /sys/class/net && "
            "mount --bind /tmp/.netsys/devices/virtual/net /sys/devices/virtual/net") != 0)
        return false;
    WriteFile("/etc/sysconfig/network-scripts/ifcfg-eth0",
              "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.0.2.10\nNETMASK=255.255.255.0\n");
    return true;
}

}  // namespace kivo::test

// Fixtures of the services tests: recording start scripts, a process that
// holds a named lock, and a stand-in daemon that records its signals
// (SignalRecorder, storage_fixture.h).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kivo::test {

constexpr const char* kRcDir = "/usr/kivo/etc/rc.d";

// Installs the recording start script (tools/devsim/fakes/rc_script) under
// each name in /usr/kivo/etc/rc.d and empties the record and exit codes.
void InstallRcScripts(const std::vector<std::string>& names);
// "NAME ARGS" of every script run since the last ClearRcRecord, in order.
std::vector<std::string> RcRecord();
void ClearRcRecord();
// The exit status a recording script gives from now on.
void SetRcExit(const std::string& name, int status);

// Whether another process holds the file's lock (flock) now: this one
// cannot take it.
bool LockHeldElsewhere(const std::string& path);

// Another process holding the named lock file /tmp/lock/lock_NAME
// exclusively (util-linux flock) until destroyed.
class LockHolder {
public:
    explicit LockHolder(const std::string& lockName);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// Leaves the test process in network and host-name namespaces of its own:
// host name "nas", a veth "eth0" with the MAC 00:11:32:aa:bb:cc, up, and the
// namespace's /sys/class/net. What readers of the device's own name and
// first card need (the backup sets' default folder names). false on failure.
bool EnterEth0Namespace();

}  // namespace kivo::test

// Peers a test runs for real (a domain controller, a directory server), each
// in network, mount and PID namespaces of its own: one end of a veth pair is
// its eth0, the other stays in the test program's network. The peer sees the
// device root with its own /etc and the folders it names, so its accounts and
// files never mix with the device's; when it stops, every process it started
// ends with it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kivo::test {

// Gives the test program a network of its own (loopback up, nothing else)
// and a host name of its own, once: the device then reaches only the peers
// the test starts. False when the namespaces cannot be made.
bool EnterOwnNetwork(const char* szHostName);

// Ends every other process of the test program's own network: the daemons
// its tests started there, and what those started and left behind.
void EndOwnNetworkProcesses();

class NamespaceServer {
public:
    struct Options {
        std::string dir;      // the peer's folder in the device root, made anew
        int subnet = 1;       // 10.42.<subnet>.2 is the peer, .1 the device
        std::map<std::string, std::string> etc;  // files of its /etc besides the basic ones
        std::vector<std::string> ownDirs;        // device folders it sees as its own, empty
        std::string script;   // run by /bin/sh as the namespace's first process, once eth0 is up
    };
    NamespaceServer() = default;
    ~NamespaceServer() { Stop(); }
    NamespaceServer(const NamespaceServer&) = delete;
    NamespaceServer& operator=(const NamespaceServer&) = delete;

    // An empty text, or what went wrong.
    std::string Start(const Options& opt);
    // Ends the namespace's first process, so the kernel ends all the others,
    // and waits until they are gone; the veth pair goes with the namespace.
    void Stop();
    bool Running() const { return keeper_ > 0; }
    // Until probe answers true: false when the time runs out or the
    // namespace's first process has ended first (its script failed).
    bool WaitReady(const std::function<bool()>& probe, std::chrono::seconds within);

    std::string Address() const { return "10.42." + std::to_string(subnet_) + ".2"; }
    std::string DeviceAddress() const { return "10.42." + std::to_string(subnet_) + ".1"; }
    const std::string& Dir() const { return dir_; }
    // Runs a shell command inside the peer's namespaces and root; its exit
    // status and, when asked, its output (standard error too).
    int Exec(const std::string& cmd, std::string* out = nullptr) const;

private:
    pid_t keeper_ = -1;  // our child, which waits for the namespace's first process
    pid_t init_ = -1;    // that first process, as this program's namespace numbers it
    int subnet_ = 1;
    std::string dir_;
};

// A peer started by the first test that needs it and ended with the program.
class ProgramPeer {
public:
    virtual ~ProgramPeer() = default;
    // Empty once the peer answers, else why it does not.
    const std::string& Up()
    {
        if (!started_) {
            started_ = true;
            error_ = Start();
        }
        return error_;
    }
    void Stop() { server_.Stop(); }

protected:
    virtual std::string Start() = 0;
    NamespaceServer server_;

private:
    bool started_ = false;
    std::string error_;
};

}  // namespace kivo::test

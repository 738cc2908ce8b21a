// Entering a device root: a private mount namespace in which the device's
// paths (/etc, /dev, /tmp, /volume1, ...) are the root's own and the host's
// programs and libraries are visible read-only. Shared by devsim and the
// test main, so a test sees exactly what a demo run sees.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace devsim {

struct SandboxOptions {
    bool network = false;        // own network namespace with a veth eth0
    std::string bindBuild;       // host folder shown read-only at /.devsim/build
    std::string bindSource;      // host folder shown read-only at /.devsim/src
    std::string bindWork;        // host folder shown read-write at /.devsim/work
    // This program's own file, read-only at its host path, for what opens it
    // again by that path: a symboliser, a fuzzer that runs itself.
    bool bindProgram = false;
    // The machine's own /dev, /sys, /proc/partitions and /proc/mdstat in
    // place of the root's: only inside a test VM, whose disks, arrays and
    // device-mapper nodes are there to be used.
    bool realStorage = false;
};

// Lays the skeleton every device root needs (idempotent).
void LayRootSkeleton(const std::string& root);

// Enters root: unshares the mount and IPC (and network) namespaces, mounts /usr as an
// overlay whose writes stay in the root, gives /dev, /proc and /sys, chroots.
// Returns an empty string, or what went wrong.
std::string EnterDeviceRoot(const std::string& root, const SandboxOptions& opt);

// A fresh root "/tmp/kivo-TAG-XXXXXX" for a program that runs in it to its
// end (the test, benchmark and fuzz mains): prepare (when given) lays it,
// then a child process enters it in a process-id namespace of its own, whose
// first process reaps orphans, and that one's child returns "" to go on. The calling
// process stays outside, waits for that child, removes the root (kept and
// named on standard error when KIVO_KEEP_DEVROOT is set) and exits with the
// child's status, so that no root outlives its program. An error text when
// the root cannot be made or entered.
std::string EnterFreshDeviceRoot(const std::string& tag, const SandboxOptions& opt,
                                 const std::function<std::string(const std::string&)>& prepare = {});

// True when this process runs inside a device root.
bool InsideDeviceRoot();

}  // namespace devsim

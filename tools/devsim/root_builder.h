// What a simulated device holds before a run: its settings, version and
// model files, the board's hardware entry and the outside tools it has.
#pragma once

#include <string>

namespace devsim {

struct RootSpec {
    bool junior = false;          // the junior board (6 flash partitions)
    bool initrd = true;           // "/initrd" present: not the network installer
    std::string unique;           // model identifier; empty: the board's default
    int major = 4, minor = 2, buildphase = 0, buildnumber = 1200;
    std::string hwVersion;        // "/proc/sys/kernel/kivo_hw_version"; empty: the board's default
    bool supportMtu = true;
    std::string eth0Mtu = "1500";
    bool supportRaid = false;
};

// Writes the files of spec into root (creating it); returns "" or what failed.
std::string BuildRoot(const std::string& root, const RootSpec& spec);

}  // namespace devsim

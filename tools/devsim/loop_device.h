// Loop devices for the simulated disks, volumes and system partitions of a
// device root: the tests' fixtures and `devsim loop` take them the same way.
#pragma once

#include <string>

namespace devsim {

struct LoopOptions {
    unsigned long long offset = 0;     // the part of the image shown: a partition
    unsigned long long sizeLimit = 0;  // 0: to the end of the image
    // The device detaches itself once its last user is gone (the returned
    // descriptor, a mount); without it the device outlives this process.
    bool autoClear = true;
};

// Attaches image to a free loop device and returns its open descriptor, its
// path in *loopPath; -1 with errno when none could be had. A device root
// holds only the loop nodes the host had when it was entered, so the node
// of a device the kernel makes since is made here; a device another program
// takes between the query and the attach is given up for the next one.
int AttachLoop(const std::string& image, std::string* loopPath, const LoopOptions& opt = {});

// Detaches the loop device at path (a node of any name); "" or what failed.
std::string DetachLoop(const std::string& path);

}  // namespace devsim

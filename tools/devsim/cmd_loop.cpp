/*
 * Attaches an image file to a loop device and shows it as a block node inside a device root, or
 * undoes this. CmdLoop checks the arguments and enters the root first, so that Attach and Detach
 * can use the paths as they are inside it. The attachment and the node outlive the process, and a
 * later --detach run has to release them.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"
#include "loop_device.h"
#include "sandbox.h"

namespace devsim {

namespace {

int LoopUsage()
{
    std::fprintf(stderr,
                 "usage: devsim loop ROOT IMAGE DEV       attach IMAGE to a loop device shown at DEV\n"
                 "       devsim loop ROOT --detach DEV    detach it and remove DEV\n"
                 "IMAGE and DEV are paths inside ROOT.\n");
    return 2;
}

// DEV is a node of the root's own /dev folder, so that it stays for the runs
// that follow, when this namespace is gone.
int Attach(const char* image, const char* dev)
{
    std::string loop;
    // Without auto-clear the loop device stays attached once the descriptor is closed and the
    // process ends.
    const int fd = AttachLoop(image, &loop, {.autoClear = false});
    if (fd < 0) {
        std::fprintf(stderr, "devsim loop: no loop device for %s: %s\n", image, std::strerror(errno));
        return 1;
    }
    struct stat st;
    // The node copies the device number of the open loop device. An old node must go first, as
    // mknod fails on an existing path; a missing one (ENOENT) is fine.
    const bool ok = ::fstat(fd, &st) == 0 && (::unlink(dev) == 0 || errno == ENOENT) &&
                    ::mknod(dev, S_IFBLK | 0660, st.st_rdev) == 0;
    // Kept at once, since close and DetachLoop may overwrite errno before the message is printed.
    const int saved = errno;
    ::close(fd);
    if (!ok) {
        // Nothing else would release the device after a failed mknod, because auto-clear is off.
        DetachLoop(loop);
        std::fprintf(stderr, "devsim loop: cannot make %s: %s\n", dev, std::strerror(saved));
        return 1;
    }
    std::printf("%s\n", loop.c_str());
    return 0;
}

// The node is removed only after the detach has succeeded, so a failed run leaves DEV in place for
// another try.
int Detach(const char* dev)
{
    if (std::string e = DetachLoop(dev); !e.empty()) {
        std::fprintf(stderr, "devsim loop: %s\n", e.c_str());
        return 1;
    }
    ::unlink(dev);
    return 0;
}

}  // namespace

int CmdLoop(int argc, char** argv)
{
    if (argc != 3)
        return LoopUsage();
    const bool detach = std::strcmp(argv[1], "--detach") == 0;
    // A mistyped option is rejected here instead of being taken for the name of an image.
    if (!detach && argv[1][0] == '-')
        return LoopUsage();
    if (std::string e = EnterDeviceRoot(argv[0], {}); !e.empty()) {
        std::fprintf(stderr, "devsim: %s\n", e.c_str());
        return 2;
    }
    return detach ? Detach(argv[2]) : Attach(argv[1], argv[2]);
}

}  // namespace devsim

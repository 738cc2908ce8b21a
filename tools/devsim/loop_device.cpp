/*
 * Ties a disk image to a kernel loop device by ioctl and undoes it later by path. Attaching asks
 * the control device for a free number, makes the node if needed, then configures it. The query
 * reserves nothing, so the whole round repeats when another program wins the device.
 */
#include "loop_device.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/loop.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include "kivo_cxx/raii.h"

namespace devsim {

namespace {
constexpr int kLoopMajor = 7;
constexpr int kAttempts = 50;
}  // namespace

int AttachLoop(const std::string& image, std::string* loopPath, const LoopOptions& opt)
{
    kivo::UniqueFd img(::open(image.c_str(), O_RDWR | O_CLOEXEC));
    if (!img)
        return -1;
    kivo::UniqueFd ctl(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!ctl)
        return -1;
    int err = EBUSY;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Asked afresh each round, since the number from the last one may be taken by now.
        const int n = ::ioctl(ctl.get(), LOOP_CTL_GET_FREE);
        if (n < 0)
            return -1;
        const std::string path = "/dev/loop" + std::to_string(n);
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 &&
            ::mknod(path.c_str(), S_IFBLK | 0660, makedev(kLoopMajor, n)) != 0 && errno != EEXIST)
            return -1;
        kivo::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (fd) {
            loop_config cfg{};
            cfg.fd = static_cast<__u32>(img.get());
            cfg.info.lo_flags = opt.autoClear ? LO_FLAGS_AUTOCLEAR : 0;
            cfg.info.lo_offset = opt.offset;
            cfg.info.lo_sizelimit = opt.sizeLimit;
            // The kernel holds its own reference to the image from here on, so img may close on
            // return.
            if (::ioctl(fd.get(), LOOP_CONFIGURE, &cfg) == 0) {
                *loopPath = path;
                return fd.release();
            }
        }
        // Saved while fd is still open, before its close or the sleep can change errno.
        err = errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    errno = err;
    return -1;
}

std::string DetachLoop(const std::string& path)
{
    kivo::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return "cannot open " + path;
    if (::ioctl(fd.get(), LOOP_CLR_FD, 0) != 0)
        return path + " is not an attached loop device";
    return {};
}

}  // namespace devsim

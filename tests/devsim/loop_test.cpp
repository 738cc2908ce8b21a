// Loop devices as the fixtures and the demo take them, on a machine where
// other programs hold every loop device there was when the root was entered.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/devroot.h"
#include "tools/devsim/loop_device.h"

using namespace kivo::test;

namespace {

constexpr int kImageBytes = 3 << 20;

std::set<std::string> LoopNodes()
{
    std::set<std::string> nodes;
    if (DIR* d = opendir("/dev")) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind("loop", 0) == 0 && name.size() > 4 &&
                name.find_first_not_of("0123456789", 4) == std::string::npos)
                nodes.insert("/dev/" + name);
        }
        closedir(d);
    }
    return nodes;
}

std::string MakeImage(const std::string& path, char fill)
{
    WriteFile(path, std::string(kImageBytes, fill));
    return path;
}

uint64_t DeviceBytes(int fd)
{
    uint64_t bytes = 0;
    return ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
}

// True when the loop device reads the file of st.
bool BackedBy(const std::string& loopPath, const struct stat& st)
{
    const int fd = open(loopPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    loop_info64 info{};
    const bool yes = ioctl(fd, LOOP_GET_STATUS64, &info) == 0 && info.lo_inode == st.st_ino &&
                     info.lo_device == st.st_dev;
    close(fd);
    return yes;
}

// Another program that takes every loop device with a node in this root and
// keeps them until it is killed (they detach themselves then).
class Holder {
public:
    explicit Holder(const std::set<std::string>& nodes)
    {
        const std::string image = MakeImage("/tmp/held.img", 'h');
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const int img = open(image.c_str(), O_RDWR | O_CLOEXEC);
            for (const auto& node : nodes) {
                const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
                loop_config cfg{};
                cfg.fd = static_cast<__u32>(img);
                cfg.info.lo_flags = LO_FLAGS_AUTOCLEAR;
                // A device another program has is held too.
                if (fd >= 0 && ioctl(fd, LOOP_CONFIGURE, &cfg) != 0)
                    close(fd);
            }
            (void)!write(ready[1], "x", 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char c;
        ready_ = read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~Holder()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace

TEST(LoopDevice, AttachMakesTheNodeOfADeviceTheRootDidNotHave)
{
    const std::set<std::string> before = LoopNodes();
    Holder holder(before);
    ASSERT_TRUE(holder.ready());

    // The devices the holder itself took: one another program held when the
    // holder came may be let go at any time, as other tests on this machine do,
    // so only the holder's own are sure to stay taken. On a busy machine other
    // programs may hold them all, and the holder none.
    std::set<std::string> ours;
    struct stat held{};
    ASSERT_EQ(stat("/tmp/held.img", &held), 0);
    for (const auto& node : before)
        if (BackedBy(node, held))
            ours.insert(node);
    if (ours.empty())
        std::printf("other programs held all %zu devices of the root\n", before.size());

    const std::string image = MakeImage("/tmp/disk.img", 'd');
    std::string loop;
    const int fd = devsim::AttachLoop(image, &loop, {.offset = 1 << 20, .sizeLimit = 1 << 20});
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_EQ(ours.count(loop), 0u) << loop << " was held";
    if (before.count(loop))
        std::printf("%s was let go by another program meanwhile: no node had to be made\n", loop.c_str());
    struct stat st{};
    ASSERT_EQ(stat(loop.c_str(), &st), 0) << loop;
    EXPECT_TRUE(S_ISBLK(st.st_mode));
    EXPECT_EQ(major(st.st_rdev), 7u);
    EXPECT_EQ(DeviceBytes(fd), 1u << 20);
    char first = 0;
    EXPECT_EQ(pread(fd, &first, 1, 0), 1);
    EXPECT_EQ(first, 'd');
    struct stat img{};
    ASSERT_EQ(stat(image.c_str(), &img), 0);
    close(fd);
    // The descriptor was the last user: the device detached itself. Another
    // program may take the free device at once, so what is asked is that it
    // no longer reads the image.
    EXPECT_TRUE(WaitUntil([&] { return !BackedBy(loop, img); })) << loop;
}

// `devsim loop` from outside a root, as the demo runs it: the node outlives
// the command and its namespace, and --detach gives the device back.
TEST(LoopDevice, DevsimLoopLeavesANodeInTheRootUntilDetached)
{
    const std::string devsim = BuildDir() + "/tools/devsim/devsim";
    const std::string inner = "/tmp/inner-root";
    RemoveAll(inner);
    MustRun(devsim + " root " + inner);
    MakeImage(inner + "/.devsim/images/sda1.img", 's');
    Holder holder(LoopNodes());
    ASSERT_TRUE(holder.ready());

    std::string loop;
    ASSERT_EQ(kivo::test::Run(devsim + " loop " + inner + " /.devsim/images/sda1.img /dev/sda1", &loop), 0);
    while (!loop.empty() && loop.back() == '\n')
        loop.pop_back();
    EXPECT_EQ(loop.rfind("/dev/loop", 0), 0u) << loop;
    struct stat st{};
    ASSERT_EQ(stat((inner + "/dev/sda1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
    const int fd = open((inner + "/dev/sda1").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(DeviceBytes(fd), static_cast<uint64_t>(kImageBytes));
    close(fd);
    std::string listed;
    EXPECT_EQ(kivo::test::Run(devsim + " run " + inner + " -- /bin/sh -c 'head -c 1 /dev/sda1'", &listed), 0);
    EXPECT_EQ(listed, "s");

    struct stat img{};
    ASSERT_EQ(stat((inner + "/.devsim/images/sda1.img").c_str(), &img), 0);
    EXPECT_EQ(kivo::test::Run(devsim + " loop " + inner + " --detach /dev/sda1"), 0);
    EXPECT_FALSE(FileExists(inner + "/dev/sda1"));
    // As above: another program may take the freed device at once.
    EXPECT_TRUE(WaitUntil([&] { return !BackedBy(loop, img); })) << loop;
    EXPECT_NE(kivo::test::Run(devsim + " loop " + inner + " --detach /dev/sda1 2>/dev/null"), 0);
    EXPECT_EQ(kivo::test::Run(devsim + " loop " + inner + " /.devsim/images/none.img /dev/sda1 2>/dev/null"), 1);
    EXPECT_FALSE(FileExists(inner + "/dev/sda1"));
    RemoveAll(inner);
}

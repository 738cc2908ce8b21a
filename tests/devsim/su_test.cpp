// The device's su: the upgrade's steps run commands as the device's users
// through it, as root. Root is let through at once; any other caller is
// refused.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "tests/support/devroot.h"

using namespace kivo::test;

TEST(DeviceSu, RootRunsACommandAsAUserAndOthersAreRefused)
{
    // The root's top folder is root's alone; the user must pass it to start a shell.
    struct stat top {};
    ASSERT_EQ(stat("/", &top), 0);
    ASSERT_EQ(chmod("/", 0711), 0);
    const std::string passwd = ReadFile("/etc/passwd");
    WriteFile("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nadmin:x:1024:100::/:/bin/sh\n"
                             "guest:x:1025:100::/:/bin/sh\n");
    std::string out;
    EXPECT_EQ(kivo::test::Run("/bin/su -l admin -c 'id -u' 2>&1", &out), 0) << out;
    EXPECT_EQ(out, "1024\n");
    EXPECT_NE(kivo::test::Run("setpriv --reuid=1025 --regid=100 --clear-groups /bin/su -l admin -c 'id -u' "
                              "</dev/null 2>&1",
                              &out),
              0);
    EXPECT_EQ(out.find("1024"), std::string::npos) << out;
    WriteFile("/etc/passwd", passwd);
    chmod("/", top.st_mode & 07777);
}

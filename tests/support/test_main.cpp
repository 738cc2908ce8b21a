// Every test program starts here: it builds a fresh device root, enters it
// and only then runs the tests, so nothing can reach this machine's own root.
// The root is removed when the program ends (KIVO_KEEP_DEVROOT keeps it).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "syslog_capture.h"
#include "tools/devsim/root_builder.h"
#include "tools/devsim/sandbox.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    if (!listing && !devsim::InsideDeviceRoot()) {
        devsim::SandboxOptions opt;
        opt.network = getenv("KIVO_TEST_NETWORK") != nullptr;
        // Set by the test VM's init (tests/vm): its disks are ours to use.
        opt.realStorage = getenv("KIVO_VM") != nullptr;
        if (const char* b = getenv("KIVO_BUILD_DIR"))
            opt.bindBuild = b;
        if (const char* s = getenv("KIVO_SOURCE_DIR"))
            opt.bindSource = s;
        // A device as it leaves the factory; each test writes what it needs on top.
        const auto factory = [](const std::string& root) {
            return devsim::BuildRoot(root, devsim::RootSpec{});
        };
        if (std::string e = devsim::EnterFreshDeviceRoot("devroot", opt, factory); !e.empty()) {
            std::fprintf(stderr, "cannot enter a device root: %s\n", e.c_str());
            return 2;
        }
        if (!kivo::test::SyslogCapture::Instance().Start("/dev/log")) {
            std::perror("/dev/log");
            return 2;
        }
    }
    if (!listing && !devsim::InsideDeviceRoot()) {
        std::fprintf(stderr, "refusing to run outside a device root\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}

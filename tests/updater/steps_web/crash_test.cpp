// The share definitions killed in the middle of their conversion, again and
// again: smb.conf is always the whole old or the whole new file, with its
// owner and mode.
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

constexpr int kRuns = 200;
const std::string kCrashSmb = "/usr/kivo/etc/smb.conf";

// Owner, group and mode are set on each call, because every run must start from 0:100 and 0640 for
// a lost attribute to show. A failed ASSERT here leaves only this helper, not the test that called
// it.
void LayOld(const std::string& text)
{
    WriteFile(kCrashSmb, text, 0640);
    ASSERT_EQ(chown(kCrashSmb.c_str(), 0, 100), 0);
    chmod(kCrashSmb.c_str(), 0640);
}

TEST(StepCrash, ShareDefinitionsStayWholeWhenTheConversionIsKilled)
{
    std::string oldText = "[global]\n\tworkgroup = WG\n", newText = oldText;
    for (int i = 0; i < 2000; ++i) {
        const std::string head = "[share" + std::to_string(i) + "]\n\tpath = /volume1/share" + std::to_string(i) + "\n";
        // Odd shares have "yes", which becomes three disable lines; even shares have "no", whose
        // line simply goes. The two texts therefore differ throughout, and a mixed file would
        // match neither.
        oldText += head + (i % 2 ? "\tftp write only = yes\n" : "\tftp write only = no\n") + "\tbrowseable = yes\n";
        newText += head +
                   (i % 2 ? "\tftp disable list=yes\n\tftp disable modify=yes\n\tftp disable download=yes\n" : "") +
                   "\tbrowseable = yes\n";
    }
    LayOld(oldText);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(UpdateConvertFTPWriteOnly(), 0);
    // The undisturbed run gives the length of a conversion and proves that newText is right before
    // any kill is judged by it.
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(ReadFile(kCrashSmb), newText);

    std::mt19937 rng(20261215);
    // Pauses run up to one and a half times that length: for 10000 microseconds, from 0 to 15000,
    // so that some kills come early and some after the end.
    std::uniform_int_distribution<long> pause(0, took + took / 2);
    int sawOld = 0, sawNew = 0;
    for (int run = 0; run < kRuns; ++run) {
        LayOld(oldText);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(UpdateConvertFTPWriteOnly() == 0 ? 0 : 1);
        usleep(static_cast<useconds_t>(pause(rng)));
        kill(child, SIGKILL);
        // Until this wait the child's process number cannot be reused, so the kill is harmless
        // even if it had finished. Afterwards it can no longer change the file while it is
        // checked.
        waitpid(child, nullptr, 0);
        const std::string now = ReadFile(kCrashSmb);
        ASSERT_TRUE(now == oldText || now == newText) << "run " << run << ": " << now.size() << " bytes";
        (now == oldText ? sawOld : sawNew)++;
        struct stat st {};
        ASSERT_EQ(stat(kCrashSmb.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "run " << run;
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 100u) << "run " << run;
        kivo::test::Run("rm -f /usr/kivo/etc/smb.conf.??????");  // what a killed rewrite leaves beside it
    }
    // The pauses reach both sides of the rename.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

}  // namespace

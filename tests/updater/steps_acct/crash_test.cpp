// The password-file and SMB password rewrites killed at random moments: each
// file is whole, old or new, with its owner and mode, and no hash is logged.
#include <csignal>
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "step_fixture.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

struct Killed {
    std::string path;
    std::string before, after;
    mode_t mode;
    gid_t gid;
};

void KillRewrite(int (*step)(), const Killed& k, int runs, unsigned seed)
{
    // How long one whole rewrite takes here (the board's build under an
    // emulator is many times slower) bounds the moments to kill it at.
    WriteFile(k.path, k.before, k.mode);
    const auto start = std::chrono::steady_clock::now();
    const pid_t timed = fork();
    ASSERT_GE(timed, 0);
    if (timed == 0)
        _exit(step() == 0 ? 0 : 1);
    waitpid(timed, nullptr, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pause(0, std::max<int>(20000, static_cast<int>(whole.count() * 5 / 4)));
    int olds = 0, news = 0;
    for (int run = 0; run < runs; ++run) {
        WriteFile(k.path, k.before, k.mode);
        ASSERT_EQ(chown(k.path.c_str(), 0, k.gid), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(step() == 0 ? 0 : 1);
        usleep(pause(rng));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string now = ReadFile(k.path);
        ASSERT_TRUE(now == k.before || now == k.after) << k.path << ", run " << run << ": " << now.size() << " bytes";
        (now == k.before ? olds : news)++;
        struct stat st {};
        ASSERT_EQ(stat(k.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, k.mode) << run;
        EXPECT_EQ(st.st_gid, k.gid) << run;
    }
    // Killed both before and after the rename, so both outcomes were seen.
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
}

TEST(AccountStepCrash, PasswdRewriteLeavesTheOldFileOrTheNew)
{
    WriteFile("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n");
    std::string before = "root:x:0:0:root:/root:/bin/sh\n", after = before;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "user" + std::to_string(i), uid = std::to_string(1026 + i);
        before += name + ":x:" + uid + ":100::/home/" + name + ":/bin/sh\n";
        after += name + ":x:" + uid + ":100::/var/services/homes/" + name + ":/bin/sh\n";
    }
    KillRewrite(UpdatePasswdUserHomePathSet, {"/etc/passwd", before, after, 0644, 15}, 80, 20261215);
}

TEST(AccountStepCrash, SmbpasswdRewriteLeavesTheOldFileOrTheNewAndLogsNoHash)
{
    const std::string canary = "C0FFEE00C0FFEE00C0FFEE00C0FFEE00";
    std::string kept, before;
    for (int i = 0; i < 3000; ++i) {
        const std::string user = "u" + std::to_string(i) + ":" + std::to_string(1024 + i) + ":" + canary + ":" +
                                 std::string(32, 'B') + ":[U          ]:LCT-5F000000:\n";
        kept += user;
        before += "sys" + std::to_string(i) + ":" + std::to_string(i % 1024) + ":" + canary + ":x:[U ]:LCT-1:\n" + user;
    }
    ClearSyslog();
    KillRewrite(UpdateSmbpasswdRemoveSystemUsers, {"/usr/kivo/etc/private/smbpasswd", before, kept, 0600, 0}, 80,
                20261216);
    for (const std::string& line : SyslogLines())
        EXPECT_EQ(line.find(canary), std::string::npos) << line;
}

}  // namespace

// A test program's processes are its own: what looks processes up or kills
// them by name reaches no process of the machine or of another program
// running beside it, and a daemon's orphans do not stay zombies.
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "kvlib_exec.h"
#include "tests/support/devroot.h"

using namespace kivo::test;

namespace {

std::string Exe(const std::string& pid)
{
    char buf[4096] = {};
    const ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// The processes /proc lists, with their state letters.
std::vector<std::pair<pid_t, char>> Processes()
{
    std::vector<std::pair<pid_t, char>> out;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const pid_t pid = static_cast<pid_t>(atoi(e->d_name));
            if (pid <= 0)
                continue;
            const std::string stat = ReadFile(std::string("/proc/") + e->d_name + "/stat");
            const size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size())
                out.emplace_back(pid, stat[close + 2]);
        }
        closedir(d);
    }
    return out;
}

}  // namespace

TEST(ProcessIds, TheProgramSeesOnlyItsOwnProcesses)
{
    // The namespace's first process is the program's own, below which it runs.
    EXPECT_EQ(Exe("1"), Exe("self"));
    EXPECT_EQ(getppid(), 1);
    for (const auto& [pid, state] : Processes()) {
        if (state != 'Z') {
            EXPECT_EQ(Exe(std::to_string(pid)), Exe("self")) << pid << " is another program's";
        }
    }
    // A lookup by the name of a program the machine runs finds nothing here.
    EXPECT_EQ(KVLIBCPs("ctest", nullptr, 0), 0);
}

TEST(ProcessIds, ADaemonsOrphanIsReapedWhenItEnds)
{
    RemoveAll("/tmp/orphan.pid");
    const pid_t middle = fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        // The middle process leaves its child to the namespace's first process.
        if (fork() == 0) {
            WriteFile("/tmp/orphan.pid", std::to_string(getpid()));
            usleep(200 * 1000);
            _exit(0);
        }
        _exit(0);
    }
    ASSERT_EQ(waitpid(middle, nullptr, 0), middle);
    ASSERT_TRUE(WaitUntil([] { return !ReadFile("/tmp/orphan.pid").empty(); }));
    const pid_t orphan = static_cast<pid_t>(std::stoi(ReadFile("/tmp/orphan.pid")));
    // Ended and reaped, not a zombie that kill(pid, 0) and /proc still list.
    EXPECT_TRUE(WaitUntil([&] { return kill(orphan, 0) != 0; })) << orphan;
}

// A test program's processes are its own: what looks processes up or kills
// them by name reaches no process of the machine or of another program
// running beside it, and a daemon's orphans do not stay zombies.
#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "kvlib_exec.h"
#include "tests/support/devroot.h"

using namespace kivo::test;

namespace {

// The state letter and start time (clock ticks after boot) of each process
// /proc lists.
struct Listed {
    pid_t pid;
    char state;
    unsigned long long started;
};

std::vector<Listed> Processes()
{
    std::vector<Listed> out;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const pid_t pid = static_cast<pid_t>(atoi(e->d_name));
            if (pid <= 0)
                continue;
            // "pid (comm) S ppid ...": the start time is the 20th field after the name.
            const std::string stat = ReadFile(std::string("/proc/") + e->d_name + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos || close + 2 >= stat.size())
                continue;
            std::istringstream rest(stat.substr(close + 2));
            std::string field;
            Listed l{pid, stat[close + 2], 0};
            for (int i = 0; i < 20 && rest >> field; ++i) {
            }
            l.started = std::stoull(field);
            out.push_back(l);
        }
        closedir(d);
    }
    return out;
}

}  // namespace

TEST(ProcessIds, TheProgramSeesOnlyItsOwnProcesses)
{
    // The program runs below the first process of a namespace of its own.
    EXPECT_EQ(getppid(), 1);
    const std::vector<Listed> listed = Processes();
    const auto first = std::find_if(listed.begin(), listed.end(), [](const Listed& l) { return l.pid == 1; });
    ASSERT_NE(first, listed.end());
    // Nothing the machine or another program ran before it is listed. (An
    // emulator may answer for this process's own entry.)
    for (const Listed& l : listed) {
        if (l.state != 'Z' && l.pid != getpid()) {
            EXPECT_GE(l.started, first->started) << l.pid << " is older than the program";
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

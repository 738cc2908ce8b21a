/*
 * Checks which process, if any, KIVOCorvdSignal reaches through /var/run/corvd.pid. SignalRecorder
 * supplies processes with a chosen name and keeps a record of the signals they get. A missing,
 * unusable or stale pid counts as success with nothing sent, and a live process under another name
 * must be left alone.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_corvd.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

TEST(CorvdSignal, ReachesTheDaemonNamedInItsPidFile)
{
    SignalRecorder daemon("/var/run/corvd.pid", "/tmp/corvd.signals", "corvd");
    ASSERT_GT(daemon.pid(), 0);
    EXPECT_EQ(KIVOCorvdSignal(46), 0);
    EXPECT_EQ(KIVOCorvdSignal(47), 0);
    EXPECT_EQ(KIVOCorvdSignal(48), 0);
    EXPECT_EQ(daemon.Received(), (std::vector<int>{46, 47, 48}));
}

TEST(CorvdSignal, NoUsablePidIsNoError)
{
    // The "0" row matters because kill() with pid 0 signals the caller's whole process group, here
    // the test itself.
    const struct {
        const char* content;  // NULL: no pid file
        int result;
    } cases[] = {{nullptr, 0}, {"", 0}, {"corvd\n", 0}, {"0\n", 0}};
    for (const auto& c : cases) {
        RemoveAll("/var/run/corvd.pid");
        if (c.content)
            WriteFile("/var/run/corvd.pid", c.content);
        EXPECT_EQ(KIVOCorvdSignal(46), c.result) << (c.content ? c.content : "no file");
    }
}

TEST(CorvdSignal, StalePidReachesNoOtherProcess)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    // Once the child is reaped its pid is free, so the pid file names a process that no longer
    // exists.
    waitpid(child, nullptr, 0);
    WriteFile("/var/run/corvd.pid", std::to_string(child) + "\n");
    EXPECT_EQ(KIVOCorvdSignal(46), 0);

    // A live process that took the pid over is not the daemon.
    SignalRecorder other("/var/run/corvd.pid", "/tmp/other.signals", "smbd");
    ASSERT_GT(other.pid(), 0);
    EXPECT_EQ(KIVOCorvdSignal(46), 0);
    // Uses a pid file of its own, and the next line points corvd.pid at this process by hand.
    // Signal 47 arriving here shows that delivery works, so the empty record of the other process
    // is down to its name.
    SignalRecorder daemon("/tmp/corvd2.pid", "/tmp/corvd.signals", "corvd");
    WriteFile("/var/run/corvd.pid", std::to_string(daemon.pid()) + "\n");
    EXPECT_EQ(KIVOCorvdSignal(47), 0);
    EXPECT_EQ(daemon.WaitFor(1), std::vector<int>{47});
    EXPECT_EQ(ReadFile("/tmp/other.signals"), "");
    RemoveAll("/var/run/corvd.pid");
}

}  // namespace

// The ledger of what a power cut would lose: each road that relies on bytes
// or names not yet on disk is told, and the same road with its syncs is not.
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "crash_points.h"
#include "devroot.h"
#include "kvlib_exec.h"

using namespace kivo::test;

namespace {

// Not in /tmp, which the ledger leaves alone: the device keeps it in memory.
const std::string kTop = "/var/powercut";

// Writes a file whole and syncs its bytes only on request. The name in its folder is not synced
// either way; that takes SyncDir or a wider sync. A failed assertion leaves this helper but not
// the road that called it.
void Put(const std::string& path, const std::string& bytes, bool sync)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (sync)
        ::fsync(fd);
    ::close(fd);
}

// An fsync of a folder puts its entries on disk, meaning the names created, renamed or removed in
// it, but not the bytes of the files they lead to.
void SyncDir(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
}

// syncfs writes out the whole file system that path lies on, so one call covers a copy's bytes,
// its name and the folder it is in.
void SyncFs(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::syncfs(fd);
    ::close(fd);
}

// Kernel file times step in ticks: a write made in the tick the run started
// in could not be told from one made before it.
void NextTick()
{
    ::usleep(30000);
}

// One way of changing files, run in a folder that already holds "file" and "old/x". What op
// returns matters to the ledger: 0 reports success, so the names must be on disk by then, while
// any other value makes no such promise.
struct Road {
    const char* name;
    std::function<int(const std::string& dir)> op;
    const char* fault;  // what the ledger must say, "" for nothing
};

// Faulty roads mostly stand beside one that differs by a sync or by the value returned, which
// shows that the ledger reacts to just that difference.
const std::vector<Road> kRoads = {
    {"rename of a file never synced",
     [](const std::string& d) {
         Put(d + "/new", "new", false);
         ::rename((d + "/new").c_str(), (d + "/file").c_str());
         // This covers the new name but comes too late for the bytes: the rename already relied on
         // them.
         SyncDir(d);
         return 0;
     },
     "holds bytes not synced"},
    {"rename of a synced file, its folder synced",
     [](const std::string& d) {
         // Bytes first, then the rename, then the folder, then the 0: each step relies only on
         // what is already on disk.
         Put(d + "/new", "new", true);
         ::rename((d + "/new").c_str(), (d + "/file").c_str());
         SyncDir(d);
         return 0;
     },
     ""},
    {"success reported before the folder is synced",
     [](const std::string& d) {
         Put(d + "/new", "new", true);
         ::rename((d + "/new").c_str(), (d + "/file").c_str());
         // The bytes are safe on disk here but the rename is not, so a cut after this 0 could undo
         // a change reported as done.
         return 0;
     },
     "returned 0 with the names in"},
    {"a failure may leave its folder as it is",
     [](const std::string& d) {
         Put(d + "/new", "new", true);
         ::rename((d + "/new").c_str(), (d + "/file").c_str());
         // The steps are those of the road above; only the 1 in place of the 0 makes the unsynced
         // folder acceptable.
         return 1;
     },
     ""},
    {"source removed before its copy is synced",
     [](const std::string& d) {
         ::mkdir((d + "/to").c_str(), 0755);
         // Once the original is unlinked, this unsynced copy is the only one, and a cut could lose
         // both. The later folder sync does not reach into "to".
         Put(d + "/to/file", ReadFile(d + "/file"), false);
         ::unlink((d + "/file").c_str());
         SyncDir(d);
         return 1;
     },
     "while " },
    {"source removed after a syncfs of its copy",
     [](const std::string& d) {
         ::mkdir((d + "/to").c_str(), 0755);
         Put(d + "/to/file", ReadFile(d + "/file"), false);
         // It has to come before the unlink; the SyncDir after it is for the removal itself, which
         // the 0 reports as done.
         SyncFs(d + "/to");
         ::unlink((d + "/file").c_str());
         SyncDir(d);
         return 0;
     },
     ""},
    {"folder renamed with a file in it not synced",
     [](const std::string& d) {
         ::mkdir((d + "/stage").c_str(), 0755);
         Put(d + "/stage/a", "a", true);
         // Only b is left unsynced while a is synced, so the expected text also proves that the
         // ledger picks the right file, under its path before the rename.
         Put(d + "/stage/b", "b", false);
         ::rename((d + "/stage").c_str(), (d + "/tree").c_str());
         return 1;
     },
     "/stage/b holds bytes not synced"},
    {"folder of before the run renamed away and back",
     [](const std::string& d) {
         // The wait puts the files the test laid clearly before the run, so the ledger does not
         // take them for writes of the run.
         NextTick();
         ::rename((d + "/old").c_str(), (d + "/aside").c_str());
         ::rename((d + "/aside").c_str(), (d + "/old").c_str());
         return 1;
     },
     ""},
    {"folder given a name, then renamed",
     [](const std::string& d) {
         NextTick();
         // The bytes of y are synced, but the entry "y" in the folder is not, and the rename of
         // that folder relies on it.
         Put(d + "/old/y", "y", true);
         ::rename((d + "/old").c_str(), (d + "/aside").c_str());
         return 1;
     },
     "/old has names not synced"},
    {"file written through stdio and renamed",
     [](const std::string& d) {
         NextTick();
         FILE* f = std::fopen((d + "/new").c_str(), "w");
         std::fputs("stdio", f);
         // fclose hands the buffered bytes to the kernel but does not sync them to disk.
         std::fclose(f);
         ::rename((d + "/new").c_str(), (d + "/file").c_str());
         return 1;
     },
     "holds bytes not synced"},
    {"copy filled by sendfile, given its source's times and renamed",
     [](const std::string& d) {
         NextTick();
         // The copy is made without any write call; the 3 bytes sent are the whole of "old", the
         // text the test put in the file.
         const int in = ::open((d + "/file").c_str(), O_RDONLY | O_CLOEXEC);
         const int out = ::open((d + "/new").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
         ::sendfile(out, in, nullptr, 3);
         // As the copy engine does: its times then tell nothing of the write.
         struct stat st;
         ::fstat(in, &st);
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ::futimens(out, times);
         ::close(out);
         ::close(in);
         ::rename((d + "/new").c_str(), (d + "/file").c_str());
         return 1;
     },
     "holds bytes not synced"},
    {"copy by an outside program renamed without a sync",
     [](const std::string& d) {
         NextTick();
         // The bytes are written by another process, yet the rename that follows relies on them
         // just the same.
         KVLIBCExec("/bin/cp", (d + "/file").c_str(), (d + "/copy").c_str(), nullptr, nullptr);
         ::rename((d + "/copy").c_str(), (d + "/placed").c_str());
         return 1;
     },
     "holds bytes not synced"},
    {"copy by an outside program, then sync, rename and folder sync",
     [](const std::string& d) {
         NextTick();
         // The sync below puts the copy on disk before the rename, and SyncDir then covers the new
         // name before the 0.
         KVLIBCExec("/bin/cp", (d + "/file").c_str(), (d + "/copy").c_str(), nullptr, nullptr);
         ::sync();
         ::rename((d + "/copy").c_str(), (d + "/placed").c_str());
         SyncDir(d);
         return 0;
     },
     ""},
    {"removal by an outside program reported before its folder is synced",
     [](const std::string& d) {
         // The removal changes the entries of the road's folder, and the 0 comes with no sync of
         // that folder. The expected text quotes the command.
         KVLIBCExec("/bin/rm", "-rf", (d + "/old").c_str(), nullptr, nullptr);
         return 0;
     },
     "returned 0 with what `rm -rf"},
    {"removal by an outside program, its folder synced",
     [](const std::string& d) {
         KVLIBCExec("/bin/rm", "-rf", (d + "/old").c_str(), nullptr, nullptr);
         SyncDir(d);
         return 0;
     },
     ""},
};

TEST(PowerCut, TheLedgerTellsEachRoadThatReliesOnWhatIsNotOnDisk)
{
    // From here on a finding fails the test, which is what lets the faulty roads below be checked
    // as expected failures.
    HoldToPowerCuts();
    int n = 0;
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        // A folder of its own: the same fault is told once per test.
        const std::string dir = kTop + "/" + std::to_string(++n);
        RemoveAll(dir);
        WriteFile(dir + "/file", "old");
        WriteFile(dir + "/old/x", "x");
        CrashRun run;
        if (*road.fault) {
            // The macro passes only if the statement raises exactly one non-fatal failure
            // containing the text, so a road that was told twice would fail here too.
            EXPECT_NONFATAL_FAILURE(run = RunToCrashPoint(0, [&] { return road.op(dir); }), road.fault);
            EXPECT_FALSE(run.unsynced.empty());
        } else {
            // Without the macro, any finding on a road with an empty fault fails the test
            // directly.
            run = RunToCrashPoint(0, [&] { return road.op(dir); });
            EXPECT_TRUE(run.unsynced.empty());
        }
        // Point 0 asks for no kill, so every road runs to its own return.
        EXPECT_FALSE(run.killed);
    }
}

// Where a test is not held, a finding is printed and fails nothing.
TEST(PowerCut, AFindingFailsOnlyAHeldTest)
{
    const std::string d = kTop + "/loose";
    RemoveAll(d);
    WriteFile(d + "/file", "old");
    const CrashRun run = RunToCrashPoint(0, [&] {
        Put(d + "/new", "new", false);
        // 1 means the rename worked and 2 that it did not. Returning 1 rather than 0 also keeps a
        // second finding, about the unsynced folder, out of the single one expected below.
        return ::rename((d + "/new").c_str(), (d + "/file").c_str()) == 0 ? 1 : 2;
    });
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.unsynced.size(), 1u);
    EXPECT_NE(run.unsynced[0].find(d + "/new holds bytes not synced"), std::string::npos);
}

// A killed run is judged up to its kill as well: the unsynced rename before
// it is told though the run never returned.
TEST(PowerCut, AKilledRunIsJudgedUpToItsKill)
{
    RemoveAll(kTop + "/killed");
    WriteFile(kTop + "/killed/file", "old");
    const std::string d = kTop + "/killed";
    HoldToPowerCuts();
    CrashRun run;
    // The rename is point 1 and the unlink point 2, so the kill comes after the rename on unsynced
    // bytes and before the removal. The 0 is not reached, which leaves the rename as the one
    // finding.
    EXPECT_NONFATAL_FAILURE(run = RunToCrashPoint(2,
                                                  [&] {
                                                      Put(d + "/new", "new", false);
                                                      ::rename((d + "/new").c_str(), (d + "/file").c_str());
                                                      ::unlink((d + "/file").c_str());
                                                      return 0;
                                                  }),
                            "rename " + d + "/new " + d + "/file: " + d + "/new holds bytes not synced");
    EXPECT_TRUE(run.killed);
    EXPECT_EQ(run.at, "unlink " + d + "/file");
}

}  // namespace

// Crash points: an operation run in a child process that is killed with
// SIGKILL just before its k-th change of a folder's names (rename, unlink,
// rmdir, remove and their *at forms), as a power cut or an out-of-memory kill
// would stop it there. Sweeping every k and then running the next operation
// shows that no moment of the first one leaves damage behind.
//
// Every test program links the counting wrappers (the linker's --wrap of
// those calls, tests/CMakeLists.txt), so the library's own calls are counted
// wherever they are made; a program it starts counts nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kivo::test {

struct CrashRun {
    bool killed = false;  // stopped at its crash point
    int exitCode = -1;    // op's return when it finished (0-255), else -1
    int points = 0;       // name changes it made, or was about to make when killed
    std::string at;       // the call it was killed before ("rename A B")
};

// Runs op in a child process of its own process group; the whole group is
// killed just before the child's (or a forked helper's) k-th name change.
// k = 0 never kills: the run counts the points of the whole operation. A run
// that ends leaves the helpers it started in the background running.
CrashRun RunToCrashPoint(int k, const std::function<int()>& op);

// For k = 1, 2, ...: prepare(), op killed before its k-th name change, then
// check(k, run). Ends with the first k that op finishes (checked too) and
// gives the number of crash points swept; a sweep past `limit` fails the test.
int SweepCrashPoints(const std::function<void()>& prepare, const std::function<int()>& op,
                     const std::function<void(int k, const CrashRun& run)>& check,
                     int limit = 5000);

// The path of each name change of a whole run of op, in order ("rename A B",
// "unlink A", ...), for the message of a failed check.
std::vector<std::string> CrashPointTrail(const std::function<int()>& op);

}  // namespace kivo::test

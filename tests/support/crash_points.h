// Crash points: an operation run in a child process that is killed with
// SIGKILL just before its k-th change of a folder's names (rename, unlink,
// rmdir, remove and their *at forms), as a power cut or an out-of-memory kill
// would stop it there. Sweeping every k and then running the next operation
// shows that no moment of the first one leaves damage behind.
//
// Every test program links the counting wrappers (the linker's --wrap of
// those calls, at each link of the library's code: cmake/kivo.cmake), so the
// library's own calls are counted wherever they are made, its shared object's
// too; a program it starts counts nothing.
//
// A kill keeps the page cache; a power cut does not. So every run also
// keeps a ledger of the operation's writes, syncs (fsync, fdatasync,
// syncfs, sync), renames, removals and the outside programs it starts, and
// fails the test when what a power cut would lose is relied on:
//  - a file renamed while it holds bytes not synced (a folder renamed while
//    anything below it does);
//  - a source (a file, or a tree an outside rm takes) removed while a copy
//    of it the operation wrote (of the same name) is not synced;
//  - a folder whose names the operation changed, not synced (itself or its
//    whole file system) when the operation returns 0.
// An outside program is not seen call by call. One that copies (cp, mv
// across file systems, tar, dd, rsync, install) counts as writing the file
// system of its last path: a syncfs or sync must cover it before a rename or
// removal relies on what it wrote and before the operation returns. One that
// changes names (rm, rmdir, ln, mkdir, mv within a file system) needs its
// folders synced, or their file system, before the operation returns;
// removing what was put aside in a volume's "@tmp" (left for the next
// clean-up when a power cut undoes it) needs neither. /tmp and /run, which
// the device keeps in memory, are held to nothing. A file written through
// stdio is judged by its times. In a test program syncfs and sync are
// recorded without asking the host's disk (its whole file system would be
// flushed); in the VM (KIVO_VM) they are made.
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
    // What a power cut would have lost, one line each (the ledger above);
    // RunToCrashPoint and SweepCrashPoints fail a held test on each of them.
    std::vector<std::string> unsynced;
};

// Whether what the ledger finds fails the current test (held) or is printed
// as "[ power cut ]" lines for a later mend. A test whose operation is held
// to the rules says so; the setting lasts for that test.
void HoldToPowerCuts(bool hold = true);

// The library's sleep() returns at once for the rest of the current test, in
// the test's process and in every run it forks. For a test whose operation
// waits only for what the test has not got (clients of the file services to
// see a change), at each of its crash points.
void InstantWaits(bool instant = true);

// Runs op in a child process of its own process group; the whole group is
// killed just before the child's (or a forked helper's) k-th name change.
// k = 0 never kills: the run counts the points of the whole operation. A run
// that ends leaves the helpers it started in the background running.
CrashRun RunToCrashPoint(int k, const std::function<int()>& op);

// A real power cut of the volumes an operation writes (in the VM, tests/vm):
// cut() runs while the operation's whole group stands stopped at its crash
// point, and makes the volumes drop every write from then on; the group is
// then killed and restore() brings the volumes back as their disks hold
// them, with no page cache left. Neither runs when op finishes first.
struct PowerCut {
    std::function<void()> cut;
    std::function<void()> restore;
};

// As RunToCrashPoint, but the k-th name change stops the group (SIGSTOP),
// power.cut() runs, the group is killed, then power.restore().
CrashRun RunToPowerCut(int k, const std::function<int()>& op, const PowerCut& power);

// For k = 1, 2, ...: prepare(), op killed before its k-th name change (its
// volumes' power cut there too when power is given), then check(k, run).
// Ends with the first k that op finishes (checked too) and gives the number
// of crash points swept; a sweep past `limit` fails the test.
int SweepCrashPoints(const std::function<void()>& prepare, const std::function<int()>& op,
                     const std::function<void(int k, const CrashRun& run)>& check,
                     int limit = 5000, const PowerCut* power = nullptr);

// The path of each name change of a whole run of op, in order ("rename A B",
// "unlink A", ...), for the message of a failed check.
std::vector<std::string> CrashPointTrail(const std::function<int()>& op);

}  // namespace kivo::test

// What every test has: it runs inside a fresh device root entered by the
// test main, so library functions with fixed device paths are safe to call.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace kivo::test {

// Writes a file, creating its folders.
void WriteFile(const std::string& path, std::string_view content, mode_t mode = 0644);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The status of path itself (a link is not followed); all zero when it is missing.
struct stat Lstat(const std::string& path);
void RemoveAll(const std::string& path);

// Installs a fake of an outside program: a /bin/sh script. It can log its
// arguments with `echo "$@" >> /tmp/fake.NAME.args`; ReadFakeArgs reads them back.
void InstallFake(const std::string& path, std::string_view shellBody);
std::vector<std::string> ReadFakeArgs(const std::string& name);
// For a fake the system starts detached: waits until its file holds `lines`
// whole lines and gives the whole lines it holds then (fewer when the wait
// ran out). The file exists before anything is in it, so such a fake ends
// each record with its line end.
std::vector<std::string> WaitFakeArgs(const std::string& name, size_t lines = 1);

// Lines the system wrote to syslog (/dev/log), oldest first.
std::vector<std::string> SyslogLines();
void ClearSyslog();
// True when a syslog line contains the text; waits briefly for late lines.
bool SyslogContains(std::string_view text);

// Runs a command through /bin/sh, returns its exit status (or -1), and its
// standard output in *out when given.
int Run(const std::string& cmd, std::string* out = nullptr);
// Runs a command that must succeed: a failure fails the test with its output.
void MustRun(const std::string& cmd);
// What a command prints, without leading and trailing blanks and line ends;
// its errors discarded.
std::string RunText(const std::string& cmd);

// Runs fn in a forked child and gives its exit status (-1 when it did not
// exit): for answers a process keeps once it has them.
int InChild(const std::function<int()>& fn);

// Asks `done` until it holds or `within` has passed, and gives its last
// answer. The bound is generous: a loaded machine is slow, and a condition
// that holds ends the wait at once.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds within = std::chrono::seconds(30));

// False where posix_spawn cannot report a program that does not start:
// qemu-user runs the child without sharing memory with the caller, so the C
// library sees a start and the child exits 127. A kernel always reports it.
bool SpawnReportsExecFailure();
constexpr const char* kSpawnCannotReport =
    "a program that cannot be started is not reported here (qemu-user's posix_spawn)";

// True in a program without a dynamic loader (the board's build): nothing
// can be preloaded into it and it loads no name-service modules.
bool LinkedStatically();

// Host folders shown read-only in the root: the build tree and the sources.
std::string BuildDir();   // "/.devsim/build"
std::string SourceDir();  // "/.devsim/src"

}  // namespace kivo::test

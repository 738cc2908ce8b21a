/*
 * Runs a configuration step over the small files of a case and checks its result, its log lines
 * and each file it should leave. RunStepCase lays the files and runs once; RunStepCaseTwice runs
 * again over the result without laying them anew. KillDuringStep lays them for every crash point,
 * checks what the kill left and lets a further run finish the work. These three compare through
 * ExpectFiles. FilesBelow and FilesNow instead take a listing of the present state, and
 * FilesDiffer tells two such listings apart.
 */
#include "step_fixture.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "crash_points.h"
#include "devroot.h"

namespace kivo::test {

namespace {

// lstat does not follow links, so a link whose target is gone still counts as present here.
std::optional<std::string> Contents(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return ReadFile(path);
}

// Null means that the case says nothing about the path, which differs from an entry whose content
// is nullopt: that one says the file is absent.
const StepFile* Named(const StepFiles& files, const std::string& path)
{
    for (const StepFile& f : files)
        if (f.path == path)
            return &f;
    return nullptr;
}

void ExpectResultAndLog(int got, const StepCase& c)
{
    EXPECT_EQ(got, c.result) << c.name;
    for (const std::string& text : c.logged)
        EXPECT_TRUE(SyslogContains(text)) << c.name << ": not logged: " << text;
    if (c.unlogged.empty())
        return;
    // The log is read once for all the texts, and only when the case forbids some.
    const std::vector<std::string> lines = SyslogLines();
    for (const std::string& text : c.unlogged)
        for (const std::string& line : lines)
            EXPECT_EQ(line.find(text), std::string::npos) << c.name << ": logged: " << line;
}

}  // namespace

std::map<std::string, std::string> FilesNow(std::initializer_list<std::span<const char* const>> lists)
{
    std::map<std::string, std::string> files;
    for (std::span<const char* const> paths : lists)
        for (const char* path : paths)
            files[path] = FileExists(path) ? ReadFile(path) : "<none>";
    return files;
}

void LayFiles(const StepFiles& files)
{
    for (const StepFile& f : files) {
        // Removed even when it is written again next, so neither an old mode nor a link at the
        // path carries over into the case.
        RemoveAll(f.path);
        if (f.content) {
            WriteFile(f.path, *f.content, f.mode);
            if (f.group != 0) {
                EXPECT_EQ(::chown(f.path.c_str(), 0, f.group), 0) << f.path;
            }
        }
    }
}

void ExpectFiles(const StepFiles& want, const std::string& caseName)
{
    for (const StepFile& f : want) {
        const std::optional<std::string> now = Contents(f.path);
        if (!f.content) {
            EXPECT_FALSE(now.has_value()) << caseName << ": " << f.path << " should not exist";
            // Goes on with the next file after a mismatch, so one run reports every file that is
            // wrong.
            continue;
        }
        if (!now) {
            ADD_FAILURE() << caseName << ": " << f.path << " is missing";
            continue;
        }
        EXPECT_EQ(*now, *f.content) << caseName << ": " << f.path;
        struct stat st {};
        ::stat(f.path.c_str(), &st);
        // 07777 keeps the permission bits with setuid, setgid and sticky, and drops the file type,
        // which the wanted mode does not carry.
        EXPECT_EQ(st.st_mode & 07777, f.mode) << caseName << ": mode of " << f.path;
        if (f.group != 0) {
            EXPECT_EQ(st.st_gid, f.group) << caseName << ": group of " << f.path;
        }
    }
}

void RunStepCase(const StepFn& step, const StepCase& c)
{
    LayFiles(c.before);
    // Cleared after the files are laid and just before the step, so the lines checked are those of
    // this run.
    ClearSyslog();
    ExpectResultAndLog(step(), c);
    ExpectFiles(c.after, c.name);
}

void RunStepCaseTwice(const StepFn& step, const StepCase& c)
{
    RunStepCase(step, c);
    const int again = step();
    // A second run may return another success value than the first, for example 0 for "nothing to
    // do" after 1. A step expected to fail must fail with the same value again.
    if (c.result >= 0)
        EXPECT_GE(again, 0) << c.name << ": the second run failed";
    else
        EXPECT_EQ(again, c.result) << c.name << ": second run";
    ExpectFiles(c.after, c.name + " (second run)");
}

namespace {

// "NAME.XXXXXX" of mkstemp beside NAME, or still empty and closed to others
// where the writer was killed before NAME was first made.
bool IsWritersTemporary(const std::string& path, const struct stat& st)
{
    // The dot and six letters or digits make 7: "smb.conf.a1B2c3" has its last dot at 8 and is 15
    // long, so it passes, while "smb.conf" has 5 from its dot on and does not.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.size() - dot != 7 ||
        !std::all_of(path.begin() + dot + 1, path.end(), [](char c) { return std::isalnum((unsigned char)c); }))
        return false;
    // The name alone is not enough, since a real file may end in six letters too. Either the file
    // it would replace stands beside it, or it is an empty regular file of mode 0600.
    return FileExists(path.substr(0, dot)) || (S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600 && st.st_size == 0);
}

}  // namespace

std::map<std::string, std::string> FilesBelow(const std::vector<std::string>& dirs)
{
    // Started from the root, so a folder may be given as "etc" or "/etc"; the missing slash is put
    // in front below and both forms give the same keys.
    std::string cmd = "cd / && find";
    for (const std::string& d : dirs)
        cmd += " " + d;
    std::string list;
    Run(cmd + " -type f -o -type l 2>/dev/null | sort", &list);
    std::map<std::string, std::string> files;
    size_t from = 0;
    for (size_t nl; (nl = list.find('\n', from)) != std::string::npos; from = nl + 1) {
        std::string path = list.substr(from, nl - from);
        if (path.empty())
            continue;
        if (path[0] != '/')
            path = "/" + path;
        struct stat st {};
        ::lstat(path.c_str(), &st);
        if (IsWritersTemporary(path, st))
            continue;
        // The mode is printed in decimal, so 0644 shows as 420. A link is recorded as "link"
        // without its target, so a link that points elsewhere afterwards does not show as a
        // difference.
        files[path] = std::to_string(st.st_mode & 07777) + " " + (S_ISLNK(st.st_mode) ? "link" : ReadFile(path));
    }
    return files;
}

// Empty when the listings agree. The first loop finds missing and changed paths, the second those
// only got has.
std::string FilesDiffer(const std::map<std::string, std::string>& want, const std::map<std::string, std::string>& got)
{
    std::string diff;
    for (const auto& [path, content] : want)
        if (!got.count(path))
            diff += "  " + path + " missing\n";
        else if (got.at(path) != content)
            diff += "  " + path + " differs:\n" + content + "\n  ---- now:\n" + got.at(path) + "\n";
    for (const auto& [path, content] : got)
        if (!want.count(path))
            diff += "  " + path + " extra:\n" + content + "\n";
    return diff;
}

int KillDuringStep(const StepFn& step, const StepCase& c, const std::function<void(int k)>& afterKill,
                   KillLeaves leaves)
{
    HoldToPowerCuts();
    // The sweep sees an exit code, so the step's result is folded to 1 for a failure and 0 for the
    // rest; the unkilled run is compared with c.result folded the same way.
    const int swept = SweepCrashPoints(
        [&] { LayFiles(c.before); },
        [&] { return step() < 0 ? 1 : 0; },
        [&](int k, const CrashRun& run) {
            if (!run.killed) {
                EXPECT_EQ(run.exitCode, c.result < 0 ? 1 : 0) << c.name << ": the run that was not killed";
                ExpectFiles(c.after, c.name + " (not killed)");
                return;
            }
            for (const StepFile& f : c.after) {
                if (leaves == KillLeaves::kEditsInTurn)
                    break;
                const std::optional<std::string> now = Contents(f.path);
                const StepFile* old = Named(c.before, f.path);
                // Both sides are optionals, so a file that is rightly absent equals a wanted
                // nullopt. A path that c.before does not name counts as old when it is missing.
                const bool isNew = now == f.content;
                const bool isOld = old ? now == old->content : !now.has_value();
                ASSERT_TRUE(isNew || isOld) << c.name << ", killed before " << run.at << ": " << f.path << " is "
                                            << (now ? "\n" + *now : std::string("missing"));
            }
            // Called before the retry, while the files are still as the killed run left them.
            if (afterKill)
                afterKill(k);
            // The next walk runs the step again over what the killed one left.
            EXPECT_FALSE(RunToCrashPoint(0, [&] { step(); return 0; }).killed);
            ExpectFiles(c.after, c.name + ", run again after a kill before " + run.at);
        });
    // Without a single crash point the sweep would pass while testing nothing.
    EXPECT_GE(swept, 1) << c.name << ": the step changed no name, so no kill fell inside it";
    return swept;
}

}  // namespace kivo::test

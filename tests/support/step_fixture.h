// Golden-file tables of the configuration steps: a case lays an older build's
// small files into the device root, runs the step and compares every file it
// names with the expected bytes (or its absence), the step's result and the
// lines it must log. The same case run twice must leave the files of one run,
// and a step killed before any of its renames and removals must leave each
// file whole, old or new, for the next run to finish.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kivo::test {

// One file of a case: its bytes, or nullopt for "no such file".
struct StepFile {
    std::string path;
    std::optional<std::string> content;
    mode_t mode = 0644;
    gid_t group = 0;  // the file's group (its owner is root); checked when not 0
};
using StepFiles = std::vector<StepFile>;

struct StepCase {
    std::string name;
    StepFiles before;                 // laid down before the step runs
    StepFiles after;                  // compared after it ran
    int result = 0;                   // what the step returns
    std::vector<std::string> logged;  // each appears in a syslog line
    std::vector<std::string> unlogged = {};  // none of these appears
};

using StepFn = std::function<int()>;

// Lays the files down (nullopt removes the path).
void LayFiles(const StepFiles& files);
// Compares the files byte for byte and, where a file is wanted, its mode (and
// its group where one is named); failures name the case.
void ExpectFiles(const StepFiles& want, const std::string& caseName);

// Lays c.before, clears the syslog, runs the step once and checks c.after,
// c.result and the log lines.
void RunStepCase(const StepFn& step, const StepCase& c);
// As RunStepCase, then runs the step a second time over what the first left:
// the files must be c.after again and the result must not be a failure.
void RunStepCaseTwice(const StepFn& step, const StepCase& c);

// Every file and link below the folders with its mode and bytes, but the
// temporary files a killed writer leaves ("NAME.XXXXXX" beside NAME, or empty
// and of mode 0600 before NAME was ever made): what a walk leaves, to compare.
std::map<std::string, std::string> FilesBelow(const std::vector<std::string>& dirs);
// The bytes of each of the paths, "<none>" for one that is missing: what a
// walk left of the files it names, to compare with another walk's.
std::map<std::string, std::string> FilesNow(std::initializer_list<std::span<const char* const>> lists);
// The paths in which two such listings differ, one a line, for a message.
std::string FilesDiffer(const std::map<std::string, std::string>& want,
                        const std::map<std::string, std::string>& got);

// What a kill may leave of the files: each one old or new (a step of one
// rewrite a file), or any state between, as a step of several edits in turn
// leaves it for the next walk to finish.
enum class KillLeaves { kOldOrNew, kEditsInTurn };

// Kills the step before each of its name changes in turn (crash points,
// crash_points.h), laying c.before anew each time. After a kill every file
// named in c.after is whole: its bytes in c.before or in c.after (with
// kOldOrNew); afterKill, when given, checks more of what the killed run left
// (modes, for one). Then the step runs once more, as the next walk would, and
// must leave c.after. The run that is not killed leaves c.after with
// c.result. Returns the number of crash points, at least one.
int KillDuringStep(const StepFn& step, const StepCase& c, const std::function<void(int k)>& afterKill = {},
                   KillLeaves leaves = KillLeaves::kOldOrNew);

}  // namespace kivo::test

// Golden-file tables of the configuration steps: a case lays an older build's
// small files into the device root, runs the step and compares every file it
// names with the expected bytes (or its absence), the step's result and the
// lines it must log. The same case run twice must leave the files of one run,
// and a step killed at any moment must leave each file whole, old or new.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kivo::test {

// One file of a case: its bytes, or nullopt for "no such file".
struct StepFile {
    std::string path;
    std::optional<std::string> content;
    mode_t mode = 0644;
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
// Compares the files byte for byte and, where a file is wanted, its mode;
// failures name the case.
void ExpectFiles(const StepFiles& want, const std::string& caseName);

// Lays c.before, clears the syslog, runs the step once and checks c.after,
// c.result and the log lines.
void RunStepCase(const StepFn& step, const StepCase& c);
// As RunStepCase, then runs the step a second time over what the first left:
// the files must be c.after again and the result must not be a failure.
void RunStepCaseTwice(const StepFn& step, const StepCase& c);

// Kills a child running the step at a random moment, `runs` times; before
// each run the case's files are laid anew. After each kill every file named
// in c.after is whole: its bytes in c.before or in c.after.
// afterKill, when given, checks more of what a killed run left (modes, for one).
void KillDuringStep(const StepFn& step, const StepCase& c, int runs, unsigned seed,
                    int maxPauseUs = 3000, const std::function<void(int run)>& afterKill = {});

}  // namespace kivo::test

// Under libFuzzer a target enters a device root before its first input, as
// the replay driver does, so that no target touches this machine's own files.
// The folder it was started in stays reachable as the working folder, so the
// corpus and artifact paths given relative to it work; the program itself
// stays reachable at its own path, for the runs of itself that minimising,
// merging and forking make and for the symboliser of a stack trace.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tools/devsim/sandbox.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (devsim::InsideDeviceRoot())
        return 0;
    devsim::SandboxOptions opt;
    opt.bindProgram = true;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd))
        opt.bindWork = cwd;
    if (std::string e = devsim::EnterFreshDeviceRoot("fuzzroot", opt); !e.empty()) {
        std::fprintf(stderr, "cannot enter a device root: %s\n", e.c_str());
        std::abort();
    }
    if (!opt.bindWork.empty() && chdir("/.devsim/work") != 0)
        std::abort();
    return 0;
}

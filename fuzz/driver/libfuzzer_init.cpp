// Under libFuzzer a target enters a device root before its first input, as
// the replay driver does, so that no target touches this machine's own files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/devsim/sandbox.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (devsim::InsideDeviceRoot())
        return 0;
    char tmpl[] = "/tmp/kivo-fuzzroot-XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    if (std::string e = devsim::EnterDeviceRoot(tmpl, {}); !e.empty()) {
        std::fprintf(stderr, "cannot enter a device root: %s\n", e.c_str());
        std::abort();
    }
    return 0;
}

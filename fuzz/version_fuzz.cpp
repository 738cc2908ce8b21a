// The package's "VERSION" comes with the package, from outside the device:
// whatever it holds, reading it must end in a record that keeps the rules
// (a model identifier that fits, positive sizes, a usable build) or in a
// refusal with one of the package's exit codes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "checks/checks.h"
#include "fuzz/driver/setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kDir = "/tmp/fuzzpkg";
    fuzz::Write("/tmp/fuzzpkg/VERSION", {reinterpret_cast<const char*>(data), size});

    UPDT_PATCH_VERSION ver;
    std::memset(&ver, 0xA5, sizeof ver);
    int code = 0;
    const int rc = GetPatchVersion(kDir, &ver, &code);
    if (rc == 0) {
        if (std::strlen(ver.szUnique) == 0 || std::strlen(ver.szUnique) > 32)
            std::abort();
        if (ver.extractsize <= 0 || ver.packageextractsize <= 0)
            std::abort();
        if (ver.buildnumber == 0 || ver.firmware <= 99 ||
            ver.firmware != ver.major * 100 + ver.minor % 100)
            std::abort();
    } else if (rc != -1 || (code != 7 && code != 9)) {
        std::abort();
    }
    return 0;
}

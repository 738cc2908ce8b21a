// The pending-move marker "/.pgsql_bkp" with any bytes: its id is the first
// line as text, cut to the buffer, never with its newline.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/driver/setup.h"
#include "steps/pgsql/pgsql_steps.h"

namespace {

void Expect(const std::string& data, int cbOut)
{
    char szOut[600];
    std::memset(szOut, 'X', sizeof(szOut));
    const int r = UPDTReadUUID("/.pgsql_bkp", szOut, cbOut);
    if (data.empty()) {
        if (r != -1)
            std::abort();
        return;
    }
    // fgets takes 511 bytes at most; "%s" stops at a NUL.
    std::string want = data.substr(0, std::min(data.find('\n'), size_t{511}));
    want = want.substr(0, std::min(want.find('\0'), static_cast<size_t>(cbOut - 1)));
    if (r != 0 || std::string(szOut) != want || szOut[cbOut] != 'X')
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Write("/.pgsql_bkp", {reinterpret_cast<const char*>(data), size});
    const std::string text(reinterpret_cast<const char*>(data), size);
    Expect(text, 512);
    Expect(text, 37);
    return 0;
}

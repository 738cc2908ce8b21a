// Address texts: the part count is 0 to 4, and a text taken as a host address
// is four parts within range.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kivo_net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    int v[4] = {};
    const int n = KIVONetSepIP(text.c_str(), v);
    if (n < 0 || n > 4)
        std::abort();
    if (KIVONetIsIPAddr(text.c_str()) == 1) {
        if (n != 4 || v[0] < 1 || v[0] > 223 || v[0] == 127)
            std::abort();
        for (int i = 1; i < 4; ++i)
            if (v[i] < 0 || v[i] > 255)
                std::abort();
    }
    return 0;
}

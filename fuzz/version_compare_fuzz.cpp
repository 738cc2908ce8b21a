// Pairs of version texts: any bytes compare without a crash, a text equals
// itself, and swapping the two turns the answer round.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "checks/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first NUL splits the input into the two texts.
    const std::string in(reinterpret_cast<const char*>(data), size);
    const size_t cut = in.find('\0');
    const std::string a = in.substr(0, cut);
    const std::string b = cut == std::string::npos ? std::string() : in.substr(cut + 1);
    const int ab = UPDTVersionCompare(a.c_str(), b.c_str());
    if (ab < -1 || ab > 1 || UPDTVersionCompare(b.c_str(), a.c_str()) != -ab)
        std::abort();
    if (UPDTVersionCompare(a.c_str(), a.c_str()) != 0 || UPDTVersionCompare(b.c_str(), b.c_str()) != 0)
        std::abort();
    return 0;
}

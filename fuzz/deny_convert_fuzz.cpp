// The deny-list conversion on any bytes: a list in the current form stays as
// it is; any other list of at least one record becomes whole 44-byte records
// with the values copied and the addresses as text; a second run changes
// nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "steps/autoblock/deny_list.h"

namespace {

constexpr const char* kList = "/etc/kivoIPs.deny";

std::string Read()
{
    std::ifstream in(kList, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(kList, "w");
    if (!f)
        return 0;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok)
        return 0;
    const std::string in(reinterpret_cast<const char*>(data), size);
    UPDTConvertDenyFileIPv6(kList);
    const std::string out = Read();
    if (kivo::updt::IsTextDenyList(in) || size < 8) {
        if (out != in)
            std::abort();
    } else {
        const size_t count = size / 8;
        if (out.size() != count * 44 || !kivo::updt::IsTextDenyList(out))
            std::abort();
        for (size_t i = 0; i < count; ++i)
            if (std::memcmp(out.data() + i * 44, in.data() + i * 8, 4) != 0)
                std::abort();
    }
    UPDTConvertDenyFileIPv6(kList);
    if (Read() != out)
        std::abort();
    return 0;
}

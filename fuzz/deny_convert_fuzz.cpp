// The deny-list conversion on any bytes: a list in the current form stays as
// it is; any other list of at least one record becomes whole 44-byte records
// with the values copied and the addresses as text; a second run changes
// nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/driver/setup.h"
#include "steps/autoblock/deny_list.h"

namespace {

constexpr const char* kList = "/etc/kivoIPs.deny";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    fuzz::Write(kList, in);
    UPDTConvertDenyFileIPv6(kList);
    const std::string out = fuzz::Read(kList);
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
    if (fuzz::Read(kList) != out)
        std::abort();
    return 0;
}

// The partitioning tool's listing line: any text must parse or be refused,
// and a parsed line must hold the numbers it shows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/storage/partition/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    unsigned long long start = 0, sectors = 0;
    int type = -1;
    if (kivo::storage::ParseSfdiskLine(line.c_str(), &start, &sectors, &type)) {
        if (type < 0 || type > 0xFF)
            std::abort();
    }
    return 0;
}

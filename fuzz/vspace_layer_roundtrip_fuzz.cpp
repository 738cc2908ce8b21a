// Layer strings parsed, formatted and parsed again: the second parse gives
// the same SPACE, layer and REFERENCE values as the first, and formatting
// that again gives the same string.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kivo_vspace.h"

namespace {

const char* const kNames[] = {"SPACE", "FCACHE", "HA", "SNAPSHOT_ORG", "REFERENCE"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string entry(text.c_str());
    PKVLIBSZHASH first = KVLIBCSzHashAlloc(1024);
    PKVLIBSZHASH second = KVLIBCSzHashAlloc(1024);
    if (!first || !second || KIVOVirtualSpaceLayerEntryParse(entry.c_str(), &first, nullptr) != 0)
        std::abort();
    char* formatted = KIVOVirtualSpaceLayerEntryToStr(first);
    if (formatted) {
        if (KIVOVirtualSpaceLayerEntryParse(formatted, &second, nullptr) != 0)
            std::abort();
        for (const char* name : kNames) {
            const char* a = KVLIBCSzHashGetValue(first, name);
            const char* b = KVLIBCSzHashGetValue(second, name);
            if (!a != !b || (a && std::strcmp(a, b) != 0))
                std::abort();
        }
        // Only unknown names format to "", which parses to nothing.
        char* again = KIVOVirtualSpaceLayerEntryToStr(second);
        if (std::strcmp(again ? again : "", formatted) != 0)
            std::abort();
        std::free(again);
    } else if (first->nItems != 0) {
        std::abort();
    }
    std::free(formatted);
    KVLIBCSzHashFree(first);
    KVLIBCSzHashFree(second);
    return 0;
}

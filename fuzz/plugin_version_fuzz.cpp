// The plug-in version line on any probe output: admission needs the two
// numbers of the module, and never reads past the line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sdk/services/plugin/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const struct {
        int major, minor;
    } modules[] = {{1, 0}, {2, 0}};
    for (const auto& m : modules) {
        if (!kivo::plugin::VersionAdmits(line, m.major, m.minor))
            continue;
        // Admitted text holds the major number's digit and a dot.
        const std::string text(line.substr(0, line.find('\0')));
        if (text.find(std::to_string(m.major)) == std::string::npos || text.find('.') == std::string::npos)
            abort();
    }
    return 0;
}

/*
 * Finds the database's alignment, from the installed tool when both arguments are null, otherwise
 * from the file under szRoot and then from the platform name.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_system.h"

using namespace kivo::storage;

namespace {

// Text after the number is ignored, so "8\n" gives 8. No digits, an overflow, zero, a negative
// number or one above 4096 gives -1.
int Decimal(const std::string &text)
{
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno != 0 || v <= 0 || v > 4096)
        return -1;
    return static_cast<int>(v);
}

}  // namespace

extern "C" int KIVOSystemMaxAlignGet(const char *szRoot, const char *szPlatform)
{
    int result = -1;
    if (!szRoot && !szPlatform) {
        const char *cmd = "/usr/kivo/pgsql/bin/pg_controldata --dump-alignment";
        kivo::UniquePipe p(::popen(cmd, "r"));
        if (!p) {
            KIVO_LOG(LOG_ERR, "failed to popen [%s], errno=%m", cmd);
            return -1;
        }
        char line[64];
        if (!std::fgets(line, sizeof line, p.get())) {
            KIVO_LOG(LOG_ERR, "failed to fgets contents from [%s], errno=%m", cmd);
            return -1;
        }
        // Drains the remaining output so that the command can finish writing instead of hitting a
        // closed pipe.
        for (char skip[256]; std::fgets(skip, sizeof skip, p.get());) {
        }
        return Decimal(line);
    }
    if (szRoot) {
        std::string text;
        if (ReadSystemInfo(szRoot, "pgsql_alignment", "alignment", text))
            result = Decimal(text);
    }
    // An unreadable or out-of-range file value also falls back to the platform; without one the
    // result stays -1.
    if (result < 0 && szPlatform)
        result = PlatformIn(szPlatform, {"ppc", "powerpc", "88f6281", "88f6282", "88f6180"}) ? 8 : 4;
    return result;
}

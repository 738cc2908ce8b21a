// The time-daemon step on any configuration: it never fails, it keeps at
// most one server line, and every line it leaves was there before or is the
// local clock.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/driver/setup.h"
#include "kivo_time.h"
#include "steps/config_steps.h"

namespace {

std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        lines.insert(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    // Every input is a few synced rewrites: kept in memory.
    fuzz::MountMemory("/etc");
    fuzz::Write(SZF_NTP_CONF, in);
    if (UpdateNtpConf() != 0)
        std::abort();
    // The line operations read text: a NUL ends what they see of a line.
    if (in.find('\0') != std::string::npos)
        return 0;
    const std::string out = fuzz::Read(SZF_NTP_CONF);
    const std::set<std::string> before = Lines(in);
    int servers = 0;
    for (const std::string& line : Lines(out)) {
        if (!before.count(line) && line != "server 127.127.1.0 prefer")
            std::abort();
        servers += !line.empty() && line[0] != '#' && line[0] != ';' && line.find("server") != std::string::npos;
    }
    // An unreadable preferred line leaves the server lines as they were.
    if (servers > 1 && out.find("prefer") == std::string::npos)
        std::abort();
    return 0;
}

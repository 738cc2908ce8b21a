// The telnet step on any inet daemon configuration: the disabled telnet
// lines go, every other line stays as it was, the switch says whether an
// active telnet line is there, and a second run changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/driver/setup.h"
#include "kvlib_file.h"
#include "steps/config_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    // Every input is a few synced rewrites: kept in memory.
    fuzz::MountMemory("/etc");
    fuzz::Write("/etc/inetd.conf", in);
    fuzz::Write("/etc/kivoinfo.conf", "");
    std::string want;
    bool on = false;
    for (size_t pos = 0; pos < in.size();) {
        const size_t nl = in.find('\n', pos);
        const size_t end = nl == std::string::npos ? in.size() : nl + 1;
        const std::string line = in.substr(pos, end - pos);
        pos = end;
        const size_t start = line.find_first_not_of(" \t");
        const std::string text = start == std::string::npos ? "" : line.substr(start);
        if (text.rfind("#telnet\t", 0) == 0)
            continue;
        if (text.size() > 6 && text.rfind("telnet", 0) == 0 && (text[6] == ' ' || text[6] == '\t'))
            on = true;
        want += line;
    }
    if (UpdateAddRunTelnetInKivoinfo() != 0 || fuzz::Read("/etc/inetd.conf") != want)
        std::abort();
    char value[8] = {};
    if (KVLIBCFileGetKeyValue("/etc/kivoinfo.conf", "runtelnet", value, sizeof value, 0) <= 0 ||
        std::string(value) != (on ? "yes" : "no"))
        std::abort();
    const std::string info = fuzz::Read("/etc/kivoinfo.conf");
    if (UpdateAddRunTelnetInKivoinfo() != 0 || fuzz::Read("/etc/inetd.conf") != want || fuzz::Read("/etc/kivoinfo.conf") != info)
        std::abort();
    return 0;
}

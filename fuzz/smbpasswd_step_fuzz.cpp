// The SMB password filter on any file: the lines it keeps are the old ones in
// their order, it drops only lines whose second field is a uid below 1024,
// and a second run changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/driver/setup.h"
#include "steps/config_steps.h"

namespace {

constexpr const char* kPath = "/usr/kivo/etc/private/smbpasswd";

// Written apart from the step's own test: sscanf reads the second field.
bool SystemLine(const std::string& line)
{
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#' || line[start] == '\n' || line[start] == '\r')
        return false;
    const size_t colon = line.find(':', start);
    if (colon == std::string::npos)
        return false;
    const size_t end = line.find_first_not_of("0123456789", colon + 1);
    if (end == colon + 1 || end == std::string::npos || line[end] != ':')
        return false;
    const std::string digits = line.substr(colon + 1, end - colon - 1);
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos || (digits.size() - first <= 4 && std::stoul(digits.substr(first)) <= 1023);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    if (in.find('\0') != std::string::npos)
        return 0;
    fuzz::Write(kPath, in, 0600);
    std::string want;
    for (size_t pos = 0; pos < in.size();) {
        const size_t nl = in.find('\n', pos);
        const size_t end = nl == std::string::npos ? in.size() : nl + 1;
        const std::string line = in.substr(pos, end - pos);
        pos = end;
        if (!SystemLine(line))
            want += line;
    }
    if (UpdateSmbpasswdRemoveSystemUsers() != 0 || fuzz::Read(kPath) != want)
        std::abort();
    if (UpdateSmbpasswdRemoveSystemUsers() != 0 || fuzz::Read(kPath) != want)
        std::abort();
    return 0;
}

// The rsync secrets conversion on any file: every line left names a copy in
// Base64 and ends with its line end, lines without a bar go, a second run
// changes nothing, and the re-encryption of the first copy keeps the rest.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/driver/setup.h"
#include "kvlib_base64.h"
#include "steps/config_steps.h"
#include "steps/pass/pass_steps.h"

namespace {

bool Base64Whole(const std::string& text)
{
    std::string out(text.size() + 1, '\0');
    int cb = static_cast<int>(out.size());
    return KIVOEncodingBase64Decode(text.data(), static_cast<unsigned>(text.size()), out.data(), &cb) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* kFile = "/etc/rsyncd.secrets";
    const std::string in(reinterpret_cast<const char*>(data), size);
    fuzz::Write(kFile, in, 0600);
    size_t barLines = 0;
    for (size_t pos = 0; pos < in.size();) {
        const size_t nl = in.find('\n', pos);
        const std::string line = in.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        barLines += line.find('|') != std::string::npos;
        pos = nl == std::string::npos ? in.size() : nl + 1;
    }
    if (UpdateRsyncdSecrets() != 0)
        std::abort();
    const std::string once = fuzz::Read(kFile);
    size_t lines = 0;
    for (size_t pos = 0; pos < once.size();) {
        const size_t nl = once.find('\n', pos);
        if (nl == std::string::npos)
            std::abort();  // every line ends
        const std::string line = once.substr(pos, nl - pos);
        const size_t bar = line.find('|');
        if (bar == std::string::npos || !Base64Whole(line.substr(bar + 1)))
            std::abort();
        ++lines;
        pos = nl + 1;
    }
    if (lines > barLines)
        std::abort();
    if (UpdateRsyncdSecrets() != 0 || fuzz::Read(kFile) != once)
        std::abort();
    UpdateRsyncSecrets();
    const std::string after = fuzz::Read(kFile);
    const size_t firstEnd = once.find('\n');
    if (firstEnd != std::string::npos && after.substr(after.find('\n')) != once.substr(firstEnd))
        std::abort();
    return 0;
}

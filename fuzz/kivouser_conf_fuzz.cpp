// The privilege file from any user list: one line per user line (admin,
// guest, comments and blank lines aside), each ending with the file
// manager's id; a list it refuses leaves the old privilege file whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <strings.h>

#include "fuzz/driver/setup.h"
#include "steps/config_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    if (in.find('\0') != std::string::npos)
        return 0;
    const std::string old = "OLD:KIVO.FTP\n";
    fuzz::Write("/etc/kivouser.conf", in);
    fuzz::Write("/etc/kivoappprivilege.conf", old);
    std::string names;  // the users expected, one per line
    bool refused = false;
    for (size_t pos = 0; pos < in.size();) {
        const size_t nl = in.find('\n', pos);
        std::string line = in.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? in.size() : nl + 1;
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            refused = true;
            break;
        }
        const std::string name = line.substr(0, colon);
        if (strcasecmp(name.c_str(), "admin") != 0 && strcasecmp(name.c_str(), "guest") != 0)
            names += name + "\n";
    }
    const int ret = UpdateKivoUserAppPrivilegeInit();
    const std::string got = fuzz::Read("/etc/kivoappprivilege.conf");
    if (refused) {
        if (ret != -1 || got != old)
            std::abort();
        return 0;
    }
    if (ret != 0)
        std::abort();
    std::string gotNames;
    for (size_t pos = 0; pos < got.size();) {
        const size_t nl = got.find('\n', pos);
        if (nl == std::string::npos)
            std::abort();  // every line ended
        const std::string line = got.substr(pos, nl - pos);
        pos = nl + 1;
        const std::string tail = ":KIVO.KDK.App.FileDeck3.Instance";
        if (line.size() < tail.size() || line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
            std::abort();
        gotNames += line.substr(0, line.find(':')) + "\n";
    }
    if (gotNames != names)
        std::abort();
    return 0;
}

// The extension-line matcher and the open_basedir editor on any text: a
// line taken as an extension's names it; a folder is listed once.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/services/serviceconf/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    const size_t nl = in.find('\n');
    const std::string name = nl == std::string::npos ? "curl.so" : in.substr(0, nl);
    const std::string rest = nl == std::string::npos ? in : in.substr(nl + 1);
    if (kivo::serviceconf::IsExtensionLine(rest, name) &&
        (rest.find(name) == std::string::npos || rest.find('=') == std::string::npos ||
         rest.find("extension") == std::string::npos))
        abort();
    // Adding lists the folder once, and a second add changes nothing.
    const std::string dir = "/fuzz/dir";
    const std::string added = kivo::serviceconf::BasedirAdd(rest, dir);
    if ((":" + added + ":").find(":" + dir + ":") == std::string::npos ||
        kivo::serviceconf::BasedirAdd(added, dir) != added)
        abort();
    // Removing a folder just put in front gives the rest back.
    if (added.compare(0, dir.size() + 1, dir + ":") == 0 &&
        kivo::serviceconf::BasedirRemove(added, dir) != added.substr(dir.size() + 1))
        abort();
    return 0;
}

/*
 * Asks nmblookup about an address and returns the first word of the first output line that starts
 * with a tab.
 */
#include <cstdio>
#include <sstream>
#include <string>

#include "internal.h"
#include "kivo_cxx/run_tool.h"

extern "C" int KIVOBkpINmbLookupName(const char *szAddr, char *szOut, int cb)
{
    // An address must not read as one of the tool's options.
    if (!szAddr || !*szAddr || szAddr[0] == '-' || !szOut || cb <= 0)
        return -1;
    std::string out;
    const char *const argv[] = {KIVO_BKP_NMBLOOKUP_PATH, "-A", szAddr, nullptr};
    const int rc = kivo::RunTool(argv, {.pOut = &out});
    if (rc < 0 || rc == 255) {
        KIVO_BKP_LOG(0, "nmblookup_r: popen error");
        return -1;
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        line.resize(std::min<size_t>(line.size(), 127));
        char name[17];
        // %16s stops at white space or after 16 characters, which with the terminator just fill
        // name[17]. An empty line fails the tab test, as its first character reads as a null.
        if (line[0] == '\t' && std::sscanf(line.c_str() + 1, "%16s", name) == 1) {
            std::snprintf(szOut, static_cast<size_t>(cb), "%s", name);
            return 0;
        }
    }
    return -1;
}

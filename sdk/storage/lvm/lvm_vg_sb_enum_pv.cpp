/*
 * Appends the physical volume names of one group to a list the caller has already created. Names
 * pushed before a failure stay in that list, which remains the caller's to free.
 */
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/command.h"
#include "kivo_cxx/run_tool.h"

extern "C" int KIVOLvmVgSbEnumPv(const char *szVGPath, PKVLIBSZLIST *ppList)
{
    using namespace kivo::storage::lvm;
    if (!kivo::NotAnOption(szVGPath) || !ppList || !*ppList)
        return -1;
    kivo::CommandOutput vgs;
    if (!vgs.Start({kVgs, "--noheading", "-o", "pv_name", szVGPath})) {
        KIVO_LOG(LOG_ERR, "Failed to do '%s'", kVgs);
        return -1;
    }
    for (std::string line; vgs.ReadLine(line);) {
        // The tool pads its column with blanks after the name.
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        // Drops the two-column indent: "  /dev/md2" becomes "/dev/md2". Shorter lines are emptied.
        line.erase(0, line.size() < 2 ? line.size() : 2);
        if (KVLIBCSzListPush(ppList, line.c_str()) < 0)
            return -1;
    }
    return 0;
}

/*
 * Reads one list of the power schedule file, which keeps the on and off times under separate
 * section headers with one packed integer per line.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_file.h"

namespace kivo::power {

int ReadList(FILE *fp, int list, int max, KIVOPOWERSCHEDITEM items[])
{
    const char *header = list == KIVO_POWER_LIST_ON ? SZ_POWER_ON_HEADER : SZ_POWER_OFF_HEADER;
    char line[256];
    for (;;) {
        if (!fgets(line, sizeof line, fp))
            return -1;
        const int len = static_cast<int>(strlen(line));
        if (KVLIBCFileIsSection(line, len) == 1 && KVLIBCFileMatchSection(line, len, header) == 1)
            break;
    }
    int n = 0;
    while (n < max) {
        const long at = ftell(fp);
        if (!fgets(line, sizeof line, fp) || line[0] == '\0')
            break;
        if (line[0] == '[') {
            // Puts the next section's header back, so a following ReadList on the same stream can
            // still find it.
            fseek(fp, at, SEEK_SET);
            break;
        }
        // Lines that do not start with a digit are skipped without ending the list.
        if (isdigit(static_cast<unsigned char>(line[0])))
            items[n++] = Unpack(atoi(line));
    }
    return n;
}

}  // namespace kivo::power

extern "C" int KIVOPowerScheduleGet(int list, int max, KIVOPOWERSCHEDITEM items[])
{
    kivo::UniqueFile f(fopen(SZF_POWER_SCHED, "re"));
    if (!f)
        return -1;
    // Without a buffer max becomes 0, so the call just tells whether the header exists: 0 or -1.
    return kivo::power::ReadList(f.get(), list, items ? max : 0, items);
}

/*
 * Returns 1 once a line of the SATA table starts with a token of two or more characters, otherwise
 * 0, also after a read error.
 */
#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::storage::mountvol;

extern "C" int KIVOSATADevEnum(void)
{
    int found = 0;
    bool readFailed = false;
    ForEachLine(SZF_SATA_TAB, &readFailed, [&](std::string_view line) {
        found = FirstToken(line).size() > 1 ? 1 : 0;
        return !found;
    });
    if (readFailed)
        KVLIBC_ERR_SET(ERR_READ_FAILED);
    return found;
}

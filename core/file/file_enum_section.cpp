/*
 * Collects section names from a file's header lines, in file order, with one push for each header,
 * so a repeated section is pushed again.
 */
#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileEnumSection(const char *szFile, PKVLIBSZLIST *ppList)
{
    const int r = ReadLinesInto(szFile, ppList, [&](std::string_view line) {
        if (!IsHeader(line))
            return 0;
        // Names are read into a 1024-byte buffer on the device.
        if (line.size() + 1 > 1024) {
            // The limit counts the whole line: 1023 bytes pass, 1024 end the call, though names
            // pushed before stay in the list.
            KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        const std::string header = Trimmed(line);
        // The name runs from the first "[" to the last "]", so a header "[a]b]" would give "a]b".
        const size_t open = header.find('[');
        const size_t close = header.rfind(']');
        if (open == std::string::npos || close == std::string::npos || close <= open)
            return 0;
        return KVLIBCSzListPush(ppList, header.substr(open + 1, close - open - 1).c_str()) < 0 ? -1 : 0;
    });
    return r < 0 ? -1 : (*ppList)->nItem;
}

#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileEnumSection(const char *szFile, PKVLIBSZLIST *ppList)
{
    if (!szFile || !ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFile in = OpenForRead(szFile);
    if (!in)
        return -1;
    return NoThrow([&] {
        LineReader lines(in.get());
        std::string_view line;
        while (lines.Next(line)) {
            if (!IsHeader(line))
                continue;
            // Names are read into a 1024-byte buffer on the device.
            if (line.size() + 1 > 1024) {
                KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
                return -1;
            }
            const std::string header = Trimmed(line);
            const size_t open = header.find('[');
            const size_t close = header.rfind(']');
            if (open == std::string::npos || close == std::string::npos || close <= open)
                continue;
            if (KVLIBCSzListPush(ppList, header.substr(open + 1, close - open - 1).c_str()) < 0)
                return -1;
        }
        if (lines.Failed()) {
            lines.RecordFailure(ERR_READ_FAILED);
            return -1;
        }
        return (*ppList)->nItem;
    });
}

#include <string>

#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileReadLines(const char *szFile, PKVLIBSZLIST *ppList)
{
    return ReadLinesInto(szFile, ppList, [&](std::string_view line) {
        // Pieces of at most 1023 bytes, as a 1024-byte buffer takes them: a
        // longer line gives several items, only the last with its line end.
        constexpr size_t kPiece = 1023;
        for (size_t at = 0; at < line.size(); at += kPiece)
            if (KVLIBCSzListPush(ppList, std::string(line.substr(at, kPiece)).c_str()) < 0)
                return -1;
        return 0;
    });
}

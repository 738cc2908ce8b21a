// The line readers and the line match on any file content. The first input
// line is the search text, the rest the file; a line appended at the end is
// the last line found by its own text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/driver/setup.h"
#include "kvlib_file.h"
#include "kvlib_szlist.h"

namespace {
const char* kFile = "/tmp/linefile_fuzz.txt";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t nl = in.find('\n');
    std::string text(in.substr(0, nl == std::string_view::npos ? 0 : nl));
    text = text.c_str();  // up to a NUL, as callers pass it
    const std::string_view body = nl == std::string_view::npos ? in : in.substr(nl + 1);
    // Every input is a few synced rewrites: kept in memory.
    fuzz::MountMemory("/tmp");
    fuzz::Write(kFile, body);

    const int flags[] = {0, KVLIBC_FILE_LINE_PREFIX, KVLIBC_FILE_LINE_SUFFIX | KVLIBC_FILE_LINE_LAST,
                         KVLIBC_FILE_LINE_NOCASE, KVLIBC_FILE_LINE_NOCASE | KVLIBC_FILE_LINE_PREFIX};
    char line[128];
    for (int fl : flags) {
        KVLIBCFileGetLine(kFile, text.c_str(), line, sizeof line, fl);
        KVLIBCFileLineMatch(std::string(body.substr(0, 200)).c_str(), text.c_str(), fl);
    }
    PKVLIBSZLIST lines = KVLIBCSzListAlloc(512);
    KVLIBCFileReadLines(kFile, &lines);
    KVLIBCSzListFree(lines);

    if (KVLIBCFileAddLine(kFile, nullptr, "zz fuzz end", KVLIBC_FILE_LINE_AFTER) == 1) {
        char back[32] = "";
        if (KVLIBCFileGetLine(kFile, "zz fuzz end", back, sizeof back,
                              KVLIBC_FILE_LINE_LAST | KVLIBC_FILE_LINE_SUFFIX) != 12 ||
            strcmp(back, "zz fuzz end") != 0)
            abort();
    }
    if (!text.empty()) {
        KVLIBCFileAddLine(kFile, text.c_str(), "inserted", 0);
        KVLIBCFileSetLine(kFile, text.c_str(), nullptr, KVLIBC_FILE_LINE_NOCASE);
        KVLIBCFileReplaceSubStr(kFile, text.c_str(), "r");
        KVLIBCFileRemoveLine(kFile, text.c_str());
    }
    return 0;
}

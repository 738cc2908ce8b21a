// The backup-set conversion on any file: when it succeeds no set names its
// shares any more, the lines before the first set stay, and a second run
// changes nothing; when it fails the file is still a file of sets that a
// second run leaves as the first left it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/driver/setup.h"
#include "kvlib_file.h"
#include "steps/backup/backup_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* kFile = "/etc/kivolocalbkp.conf";
    const std::string in(reinterpret_cast<const char*>(data), size);
    fuzz::Write(kFile, in);
    const int r = UPDTBkpSharesToFolders(kFile);
    if (r != 0 && r != -1)
        std::abort();
    const std::string once = fuzz::Read(kFile);
    bool inSet = false;
    std::string head;
    for (size_t pos = 0; pos < once.size();) {
        const size_t nl = once.find('\n', pos);
        const size_t end = nl == std::string::npos ? once.size() : nl + 1;
        std::string line = once.substr(pos, end - pos);
        pos = end;
        if (KVLIBCFileIsSection(line.data(), static_cast<int>(line.size())) == 1)
            inSet = true;
        if (!inSet)
            head += line;
        line = line.substr(0, line.find('\n'));
        if (r == 0 && inSet && KVLIBCFileLineKeyMatch(line.data(), "bkp_shares") == 1)
            std::abort();
    }
    if (in.compare(0, head.size(), head) != 0)
        std::abort();
    if (UPDTBkpSharesToFolders(kFile) != r || fuzz::Read(kFile) != once)
        std::abort();
    return 0;
}

// The FTP chroot list on any file: a rename of its first user in one rewrite
// keeps every other name line byte for byte and in order, drops the lines of
// the renamed name, and adds the new one once. Names are compared as the list
// compares them, ignoring case through the Unicode layer: a name that is not
// UTF-8 matches no other.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/driver/setup.h"
#include "kivo_ftp.h"
#include "kvlib_szlist.h"
#include "kvlib_unicode.h"

namespace {

std::vector<std::string> Lines(const std::string& s)
{
    std::vector<std::string> v;
    size_t at = 0;
    while (at < s.size()) {
        const size_t nl = s.find('\n', at);
        v.push_back(s.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        at = nl == std::string::npos ? s.size() : nl + 1;
    }
    return v;
}

bool SameName(const std::string& a, const char* b)
{
    return KVLIBCUnicodeUTF8StrCaseCmp(a.c_str(), b) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    if (in.find('\0') != std::string::npos)
        return 0;
    // Every input is a few synced rewrites: kept in memory.
    fuzz::MountMemory("/usr/kivo/etc");
    fuzz::Write(SZF_FTP_CHROOT, in);
    // The old name: the first line that names a user, or one that is absent.
    std::string old = "nosuchuser";
    for (const std::string& l : Lines(in))
        if (!l.empty() && l[0] != '#') {
            old = l;
            break;
        }
    const char* renamed = "fuzz.renamed";
    PKVLIBSZLIST remove = KVLIBCSzListAlloc(1024), add = KVLIBCSzListAlloc(1024);
    fuzz::Need(remove && add && KVLIBCSzListPush(&remove, old.c_str()) >= 0 && KVLIBCSzListPush(&add, renamed) >= 0,
               "the rename lists");
    const int r = FTPIChrootRewrite(remove, &add);
    KVLIBCSzListFree(remove);
    KVLIBCSzListFree(add);
    if (r != 0) {
        if (fuzz::Read(SZF_FTP_CHROOT) != in)
            abort();
        return 0;
    }
    std::vector<std::string> want;
    bool present = false;
    for (const std::string& l : Lines(in)) {
        if (l.empty() || l[0] == '#' || SameName(l, old.c_str()))
            continue;
        present = present || SameName(l, renamed);
        want.push_back(l);
    }
    if (!present)
        want.push_back(renamed);
    std::string expect;
    for (const std::string& l : want)
        expect += l + "\n";
    if (fuzz::Read(SZF_FTP_CHROOT) != expect)
        abort();
    return 0;
}

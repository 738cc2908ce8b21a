// The FTP chroot list on any file: a rename of its first user in one rewrite
// keeps every other name line byte for byte and in order, drops only the
// renamed name, and adds the new one once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_ftp.h"
#include "kvlib_szlist.h"

namespace {

std::string Read()
{
    FILE* f = std::fopen(SZF_FTP_CHROOT, "r");
    std::string s;
    char buf[4096];
    size_t n;
    while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    if (f)
        std::fclose(f);
    return s;
}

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
    return strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    if (in.find('\0') != std::string::npos || kivo::ReplaceFileContents(SZF_FTP_CHROOT, in) != 0)
        return 0;
    // The old name: the first line that names a user, or one that is absent.
    std::string old = "nosuchuser";
    for (const std::string& l : Lines(in))
        if (!l.empty() && l[0] != '#') {
            old = l;
            break;
        }
    const char* renamed = "fuzz.renamed";
    PKVLIBSZLIST remove = KVLIBCSzListAlloc(1024), add = KVLIBCSzListAlloc(1024);
    KVLIBCSzListPush(&remove, old.c_str());
    KVLIBCSzListPush(&add, renamed);
    const int r = FTPIChrootRewrite(remove, &add);
    KVLIBCSzListFree(remove);
    KVLIBCSzListFree(add);
    if (r != 0) {
        if (Read() != in)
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
    if (Read() != expect)
        abort();
    return 0;
}

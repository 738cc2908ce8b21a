// Denied addresses on any "/etc/hosts.deny": the list holds the address of
// every line that names one, in order; removing the first address found
// drops exactly the lines that deny it and keeps every other line byte for
// byte; with nothing to drop the file is not touched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fuzz/driver/setup.h"
#include "kivo_ftp.h"
#include "kivo_net.h"
#include "kvlib_szlist.h"

namespace {

// The library's trim: blanks and line ends at both ends, then one pair of
// double quotes around what is left.
std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    std::string t = s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        t = t.substr(1, t.size() - 2);
    return t;
}

// The second ':' field of an entry line, trimmed; "" for comments and blanks.
std::string Address(const std::string& raw)
{
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#')
        return "";
    const size_t c = line.find(':');
    if (c == std::string::npos)
        return "";
    const size_t e = line.find(':', c + 1);
    return Trim(line.substr(c + 1, e == std::string::npos ? std::string::npos : e - c - 1));
}

ino_t Inode()
{
    struct stat st {};
    return stat(SZF_HOSTS_DENY, &st) == 0 ? st.st_ino : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    if (in.find('\0') != std::string::npos)
        return 0;
    std::vector<std::string> lines;
    for (size_t at = 0; at < in.size();) {
        const size_t nl = in.find('\n', at);
        const size_t end = nl == std::string::npos ? in.size() : nl + 1;
        lines.push_back(in.substr(at, end - at));
        at = end;
    }
    // Every input is a few synced rewrites: kept in memory.
    fuzz::MountMemory("/etc");
    fuzz::Write(SZF_HOSTS_DENY, in);
    PKVLIBSZLIST found = KVLIBCSzListAlloc(1024);
    const int n = ConnSecurityDenyIPEnum(&found);
    std::vector<std::string> listed;
    for (int i = 0; n > 0 && i < found->nItem; ++i)
        listed.emplace_back(KVLIBCSzListGet(found, i));
    KVLIBCSzListFree(found);
    // The list reads the lines the removal reads: those that name an address.
    std::vector<std::string> named;
    for (const std::string& line : lines)
        if (const std::string a = Address(line); !a.empty() && KIVONetIsIPAddr(a.c_str()) == 1)
            named.push_back(a);
    if (n != static_cast<int>(named.size()) || listed != named)
        abort();
    const std::string victim = listed.empty() ? "192.0.2.254" : listed.front();
    const ino_t before = Inode();
    PKVLIBSZLIST del = KVLIBCSzListAlloc(1024);
    KVLIBCSzListPush(&del, victim.c_str());
    const int dropped = ConnSecurityDenyIPDelete(del);
    KVLIBCSzListFree(del);
    if (dropped < 0) {
        if (fuzz::Read(SZF_HOSTS_DENY) != in)
            abort();
        return 0;
    }
    std::string expect;
    int want = 0;
    for (const std::string& line : lines) {
        if (Address(line) == victim)
            ++want;
        else
            expect += line;
    }
    if (dropped != want || fuzz::Read(SZF_HOSTS_DENY) != expect)
        abort();
    if (want == 0 && Inode() != before)
        abort();
    return 0;
}

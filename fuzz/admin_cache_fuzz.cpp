// The administrator cache and "admin users" on any content: the lists split
// from "admin users" join back to its value, and a domain user's answer is
// -1, 0 or 1 and the same when asked again (from the cache it wrote).
//
// Input: the cache file, a line of "~~", the value of "admin users".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/driver/setup.h"
#include "kivo_domain.h"
#include "kivo_group.h"
#include "kivo_share.h"
#include "kivo_user.h"

namespace {

[[noreturn]] void Fail(const char* why)
{
    std::fprintf(stderr, "administrators: %s\n", why);
    abort();
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    for (const char* dir : {"/etc", "/tmp", "/usr/kivo/etc"})
        fuzz::MountMemory(dir);
    fuzz::Write("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
    fuzz::Write(SZF_PASSWD, "root:x:0:0:::\n");
    fuzz::Write(SZF_GROUP, "users:x:100:\n");
    done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    Setup();
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t sep = in.find("\n~~\n");
    const std::string cache(in.substr(0, sep == std::string_view::npos ? in.size() : sep + 1));
    std::string value(sep == std::string_view::npos ? std::string_view() : in.substr(sep + 4));
    value = value.substr(0, value.find_first_of("\r\n"));
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    if (value.find('\0') != std::string::npos || value.find('"') != std::string::npos)
        return 0;
    fuzz::Write(SZF_SHARE_CONF, "[global]\n\tsecurity=domain\n\tworkgroup=CORP\n\tadmin users=" + value + "\n");
    fuzz::Write(SZF_CURRENT_ADMINS, cache);
    fuzz::Remove("/tmp/.db.kivoshare.2661");

    PKVLIBSZLIST groups = KVLIBCSzListAlloc(512), users = KVLIBCSzListAlloc(512);
    if (KIVOGroupDomainAdminListGet(&groups, &users) == 0) {
        // In value order the items are the groups with their "@" and the users.
        std::vector<std::string> items;
        for (size_t i = 0; i <= value.size();) {
            const size_t c = value.find(',', i);
            items.push_back(value.substr(i, c == std::string::npos ? std::string::npos : c - i));
            i = c == std::string::npos ? value.size() + 1 : c + 1;
        }
        int g = 0, u = 0;
        for (const std::string& item : items) {
            const bool isGroup = !item.empty() && item[0] == '@';
            const char* got = isGroup ? KVLIBCSzListGet(groups, g++) : KVLIBCSzListGet(users, u++);
            if (!got || (isGroup ? item.substr(1) : item) != got)
                Fail("the lists do not join back to the value");
        }
        if (g != groups->nItem || u != users->nItem)
            Fail("the lists hold more than the value");
    }
    KVLIBCSzListFree(groups);
    KVLIBCSzListFree(users);

    // The names the cache file speaks of, as a reader of it would ask.
    for (size_t i = 0, n = 0; i < cache.size() && n < 3;) {
        const size_t nl = cache.find('\n', i);
        const std::string line = cache.substr(i, nl == std::string::npos ? std::string::npos : nl - i);
        i = nl == std::string::npos ? cache.size() : nl + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos || line.find('\\') >= eq || line.find('\0') != std::string::npos)
            continue;
        ++n;
        const std::string name = line.substr(0, eq);
        const int first = KIVOGroupIsAdminGroupMember(name.c_str());
        if (first < -1 || first > 1)
            Fail("an answer that is no answer");
        if (KIVOGroupIsAdminGroupMember(name.c_str()) != first)
            Fail("a second question answers otherwise");
    }
    return 0;
}

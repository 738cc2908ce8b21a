// The smb.conf parse on any file: whatever it keeps, a dump of it builds
// back to the same cache, and every share it kept is in the dump.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/driver/setup.h"
#include "kivo_share.h"

namespace {

void Once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Two cache builds and two dumps of synced files per input: kept in memory.
    for (const char* dir : {"/etc", "/tmp", "/usr/kivo/etc"})
        fuzz::MountMemory(dir);
    fuzz::Write("/etc/passwd", "admin:x:1024:100::/home/admin:/bin/sh\n"
                               "alice:x:1026:100::/home/alice:/bin/sh\n");
    fuzz::Write("/etc/shadow", "admin:*:19000:0:99999:7:::\nalice:*:19000:0:99999:7:::\n", 0600);
    fuzz::Write("/etc/kivouser.conf", "#$_@UID__INDEX@_$1027$\n");
    fuzz::Write("/usr/kivo/etc/private/smbpasswd", "", 0600);
    fuzz::Write("/etc/kivoappprivilege.conf", "");
}

std::vector<std::string> Names()
{
    std::vector<std::string> v;
    PKIVOSHAREDB db = KIVOShareDBOpen();
    if (!db)
        return v;
    PKIVOSHARE p = nullptr;
    while (KIVOShareDBCursorGet(db, &p) == 0)
        v.push_back(std::string(p->szName) + "|" + p->szPath + "|" + p->szDenyList + "|" + p->szRWList + "|" +
                    p->szROList + "|" + std::to_string(p->statusFlags) + std::to_string(p->fType));
    KIVOShareFree(p);
    KIVOShareDBClose(db);
    return v;
}

std::string Dump()
{
    PKIVOSHAREDB db = KIVOShareDBOpen();
    if (!db)
        abort();
    if (KIVOShareDBDump(db) != 0)
        abort();
    KIVOShareDBClose(db);
    return fuzz::Read(SZF_SHARE_CONF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Once();
    fuzz::RemoveStartingWith("/tmp", ".db.kivoshare.");
    fuzz::Write(SZF_SHARE_CONF, {reinterpret_cast<const char*>(data), size});
    const std::vector<std::string> first = Names();
    PKIVOSHAREDB db = KIVOShareDBOpen();
    if (!db)
        return 0;  // nothing the cache could be built from
    KIVOShareDBClose(db);
    const std::string dumped = Dump();
    fuzz::RemoveStartingWith("/tmp", ".db.kivoshare.");
    if (Names() != first)
        abort();
    if (Dump() != dumped)
        abort();
    return 0;
}

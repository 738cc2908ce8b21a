// The group cache built from any group and description files: a build either
// fails or gives a cache whose dump, built again, holds the same records, and
// whose second dump writes the same lines as the first.
//
// Input: "/etc/group" and "/etc/group_desc", separated by a line of "~~"; a
// description file the input does not reach is absent.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/driver/setup.h"
#include "kivo_group.h"
#include "kivo_user.h"

namespace {

[[noreturn]] void Fail(const char* why)
{
    std::fprintf(stderr, "group cache round trip: %s\n", why);
    abort();
}

std::string Text(const void* p, size_t cb)
{
    return std::string(static_cast<const char*>(p), strnlen(static_cast<const char*>(p), cb));
}

std::map<std::string, std::vector<std::string>> Records(PKVLIBBDB db)
{
    std::map<std::string, std::vector<std::string>> m;
    KVLIBCBdbCursorSetType(db, KVLIBBDB_CURSOR_FIRST);
    void *k = nullptr, *v = nullptr;
    size_t ck = 0, cv = 0;
    while (KVLIBCBdbCursorGet(db, 1, &k, &ck, &v, &cv) == 0) {
        KVLIBCBdbCursorSetType(db, KVLIBBDB_CURSOR_NEXT);
        m[Text(k, ck)].push_back(Text(v, cv));
    }
    KVLIBCBdbFree(k);
    KVLIBCBdbFree(v);
    return m;
}

// What the dump promises to keep: the name and description records of the
// local groups the id file names.
std::pair<std::map<std::string, std::vector<std::string>>, std::map<std::string, std::vector<std::string>>> Take(
    PKIVOGROUPDB db)
{
    const auto names = Records(db->pGRPName), descs = Records(db->pGRPDesc);
    std::map<std::string, std::vector<std::string>> n, d;
    for (const auto& [gid, keys] : Records(db->pGRPGID)) {
        for (const std::string& k : keys) {
            if (KIVOUserNameKind(k.c_str()) != KIVO_GROUP_LOCAL)
                continue;
            if (names.count(k))
                n[k] = names.at(k);
            if (descs.count(k))
                d[k] = descs.at(k);
        }
    }
    return {n, d};
}

std::vector<std::vector<std::string>> Outputs()
{
    std::vector<std::vector<std::string>> v;
    for (const char* f : {SZF_GROUP, SZF_GROUP_DESC}) {
        // The index line carries the highest gid, which the first dump may
        // lower; a gid shared by groups named alike moves their lines.
        v.push_back(fuzz::SortedLines(f, std::string("#$") + SZ_GID_INDEX_MARK + "$"));
    }
    return v;
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    // Two builds and two dumps of synced files per input: kept in memory.
    for (const char* dir : {"/etc", "/tmp", "/usr/kivo/etc/private"})
        fuzz::MountMemory(dir);
    fuzz::Write(SZF_PASSWD, "root:x:0:0:::\nalice:x:1026:100:::\nBob:x:1027:100:::\n");
    fuzz::Write(SZF_SHADOW, "root:*::::::::\nalice:*::::::::\nBob:*::::::::\n", 0600);
    fuzz::Write(SZF_KIVOUSER, "#$_@UID__INDEX@_$1027$\n");
    // The rest of the account files, so that the user cache it reads stays current.
    fuzz::Write(SZF_SMBPASSWD, "", 0600);
    fuzz::Write(SZF_APPPRIVILEGE, "");
    done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    Setup();
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t sep = in.find("\n~~\n");
    fuzz::Write(SZF_GROUP, in.substr(0, sep == std::string_view::npos ? sep : sep + 1));
    if (sep == std::string_view::npos)
        fuzz::Remove(SZF_GROUP_DESC);
    else
        fuzz::Write(SZF_GROUP_DESC, in.substr(sep + 4));
    fuzz::RemoveStartingWith("/tmp", ".db.");
    PKIVOGROUPDB db = KIVOGroupDBOpen();
    if (!db)
        return 0;  // files the build refuses
    const auto first = Take(db);
    if (KIVOGroupDBDump(db) != 0)
        Fail("the dump of a built cache failed");
    KIVOGroupDBClose(db);
    const auto dumped = Outputs();
    fuzz::RemoveStartingWith("/tmp", ".db.");
    db = KIVOGroupDBOpen();
    if (!db)
        Fail("the build refuses the files a dump wrote");
    if (Take(db) != first)
        Fail("the records built from the dump differ");
    if (KIVOGroupDBDump(db) != 0)
        Fail("the second dump failed");
    KIVOGroupDBClose(db);
    if (Outputs() != dumped)
        Fail("the second dump wrote other lines");
    return 0;
}

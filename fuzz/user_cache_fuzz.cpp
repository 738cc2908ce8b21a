// The user cache built from any account files and domain list: a build either
// fails or gives a cache whose dump, built again, holds the same records, and
// whose second dump writes the same lines as the first. A cache whose uid file
// holds no user is not dumped: the dump refuses it and leaves the files as
// they were (the next build needs a uid, or an index line in range, to build
// from).
//
// Input: the passwd, shadow, user-misc, SMB password, application-privilege
// and domain user files, separated by lines of "~~". An account file the
// input does not reach is absent, the domain list empty.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "fuzz/driver/setup.h"
#include "kivo_domain.h"
#include "kivo_user.h"
#include "kvlib_listdb.h"

namespace {

[[noreturn]] void Fail(const char* why)
{
    std::fprintf(stderr, "user cache round trip: %s\n", why);
    abort();
}

const char* const kFiles[] = {SZF_PASSWD, SZF_SHADOW, SZF_KIVOUSER, SZF_SMBPASSWD, SZF_APPPRIVILEGE,
                              SZF_DOMAIN_USER};
const char* const kOutputs[] = {SZF_PASSWD, SZF_SHADOW, SZF_KIVOUSER, SZF_SMBPASSWD, SZF_APPPRIVILEGE};

void RemoveCache()
{
    for (const char* s : {SZ_USERDB_NAME_SUFFIX, SZ_USERDB_UID_SUFFIX, SZ_USERDB_SMB_SUFFIX,
                          SZ_USERDB_MISC_SUFFIX, SZ_USERDB_SHADOW_SUFFIX, SZ_USERDB_APPPRIV_SUFFIX})
        unlink((std::string(SZ_USERDB_BASE) + s).c_str());
}

std::string Text(const void* p, size_t cb)
{
    return std::string(static_cast<const char*>(p), strnlen(static_cast<const char*>(p), cb));
}

// Every record of one cache file, meta records left out.
std::map<std::string, std::vector<std::string>> Records(PKVLIBBDB db, bool bList)
{
    std::map<std::string, std::vector<std::string>> m;
    KVLIBCBdbCursorSetType(db, KVLIBBDB_CURSOR_FIRST);
    void *k = nullptr, *v = nullptr;
    size_t ck = 0, cv = 0;
    while (KVLIBCBdbCursorGet(db, 1, &k, &ck, &v, &cv) == 0) {
        KVLIBCBdbCursorSetType(db, KVLIBBDB_CURSOR_NEXT);
        std::vector<std::string>& r = m[Text(k, ck)];
        if (!bList) {
            r.push_back(Text(v, cv));
        } else if (PKVLIBSZLIST l = KVLIBCListDBUnpack(v, static_cast<int>(cv))) {
            for (int i = 0; i < l->nItem; ++i)
                r.push_back(KVLIBCSzListGet(l, i));
            KVLIBCSzListFree(l);
        }
    }
    KVLIBCBdbFree(k);
    KVLIBCBdbFree(v);
    return m;
}

struct Snapshot {
    std::map<std::string, std::vector<std::string>> name, shadow, misc, smb, priv;
};

// What the dump promises to keep: the lines of the local users the uid file
// names, the domain list's users, and the privileges of every key but those
// of other domains.
Snapshot Take(PKIVOUSERDB db)
{
    Snapshot all{Records(db->pPWDName, false), Records(db->pPWDShadow, false), Records(db->pPWDKivoser, false),
                 Records(db->pPWDSMB, false), Records(db->pPWDAppPriv, true)};
    Snapshot s;
    for (const auto& [uid, names] : Records(db->pPWDUID, false)) {
        for (const std::string& n : names) {
            if (KIVOUserNameKind(n.c_str()) != KIVO_USER_LOCAL)
                continue;
            for (auto [from, to] : {std::pair{&all.name, &s.name}, {&all.shadow, &s.shadow},
                                    {&all.misc, &s.misc}, {&all.smb, &s.smb}})
                if (from->count(n))
                    (*to)[n] = from->at(n);
        }
    }
    for (const auto& [k, v] : all.name)
        if (KIVOUserNameKind(k.c_str()) == KIVO_USER_DOMAIN && v.size() == 1 &&
            v[0].size() == k.size() + 11 && v[0].ends_with(":x:-1:-1:::"))
            s.name[k] = v;
    for (const auto& [k, v] : all.priv)
        if (k.find('\\') == std::string::npos || k.starts_with("CORP\\"))
            s.priv[k] = v;
    return s;
}

bool Same(const Snapshot& a, const Snapshot& b)
{
    return a.name == b.name && a.shadow == b.shadow && a.misc == b.misc && a.smb == b.smb && a.priv == b.priv;
}

// The lines of each written file, sorted: a name given twice in different
// case moves between uids, and with it the place of its lines.
std::vector<std::vector<std::string>> Outputs()
{
    std::vector<std::vector<std::string>> v;
    for (const char* f : kOutputs) {
        // The index line carries the highest uid, which the first dump may lower.
        v.push_back(fuzz::SortedLines(f, std::string("#$") + SZ_UID_INDEX_MARK + "$"));
    }
    return v;
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    // Each input is two builds and two dumps of synced files: kept in memory,
    // so that thousands of them take seconds.
    for (const char* dir : {"/etc", "/tmp", SZD_SMB_PRIVATE})
        fuzz::MountMemory(dir);
    // A domain member, so that the domain list is read and the privileges of
    // other domains are dropped.
    fuzz::Write(SZF_SMB_CONF, "[global]\n\tsecurity=domain\n\tworkgroup=corp\n");
    fuzz::Write("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
    done = true;
}

std::vector<std::string> AccountFiles()
{
    std::vector<std::string> v;
    for (const char* f : kOutputs)
        v.push_back(fuzz::Read(f));
    return v;
}

// The number of the index line a dump wrote.
int IndexOfDump()
{
    int n = 0;
    char end = 0;
    const std::string line = fuzz::Read(SZF_KIVOUSER);
    const std::string prefix = std::string("#$") + SZ_UID_INDEX_MARK + "$";
    if (!line.starts_with(prefix) || std::sscanf(line.c_str() + prefix.size(), "%d%c", &n, &end) != 2 || end != '$')
        Fail("the dump wrote no index line");
    return n;
}

// The dump of a cache whose uid file holds no user fails and changes no file.
void ExpectRefusedDump(PKIVOUSERDB db)
{
    const auto before = AccountFiles();
    if (KIVOUserDBDump(db) == 0)
        Fail("a cache without a user was dumped");
    if (AccountFiles() != before)
        Fail("a refused dump changed the account files");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    Setup();
    std::string_view in(reinterpret_cast<const char*>(data), size);
    size_t i = 0;
    for (const char* f : kFiles) {
        if (i == std::string_view::npos) {
            // A missing domain list only costs a run of the event-log tool.
            if (std::strcmp(f, SZF_DOMAIN_USER) == 0)
                fuzz::Write(f, "");
            else
                fuzz::Remove(f);
            continue;
        }
        const size_t end = in.find("\n~~\n", i);
        fuzz::Write(f, in.substr(i, end == std::string_view::npos ? end : end - i + 1), 0600);
        i = end == std::string_view::npos ? end : end + 4;
    }
    RemoveCache();
    PKIVOUSERDB db = KIVOUserDBOpen();
    if (!db)
        return 0;  // files the build refuses
    if (Records(db->pPWDUID, false).empty()) {
        ExpectRefusedDump(db);
        KIVOUserDBClose(db);
        return 0;
    }
    const Snapshot first = Take(db);
    if (KIVOUserDBDump(db) != 0)
        Fail("the dump of a built cache failed");
    KIVOUserDBClose(db);
    const auto dumped = Outputs();
    const bool anyUser = !fuzz::Read(SZF_PASSWD).empty();
    const int index = IndexOfDump();

    RemoveCache();
    db = KIVOUserDBOpen();
    if (!db) {
        // Files without a user and an index out of range give no next uid.
        if (!anyUser && (index < 1024 || index > 5120))
            return 0;
        Fail("the build refuses the files a dump wrote");
    }
    if (!Same(first, Take(db)))
        Fail("the records built from the dump differ");
    if (Records(db->pPWDUID, false).empty()) {
        ExpectRefusedDump(db);
        KIVOUserDBClose(db);
        return 0;
    }
    if (KIVOUserDBDump(db) != 0)
        Fail("the second dump failed");
    KIVOUserDBClose(db);
    if (Outputs() != dumped)
        Fail("the second dump wrote other files");
    return 0;
}

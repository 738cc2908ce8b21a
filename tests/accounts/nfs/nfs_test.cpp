/*
 * Checks the functions that read, set, delete and rename rules in an NFS exports file, mostly by
 * comparing its exact text. Rule builds the linked list that the library takes, and Got reads a
 * path's rule back as plain values and frees the library's copy. The tests work on fixed system
 * paths, so the fixture removes the files first, and the checks also cover input that must leave
 * the file untouched. Further tests run two writers at once and let exportfs parse the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kivo_nfs.h"
#include "kvlib_error.h"

namespace kivo::test {
namespace {

constexpr const char* kFile = SZF_NFS_EXPORTS;

// A plain value form of one rule entry, so expected clients can be written in braces and compared.
// In squash, 0 means no root squash, 1 is written as anonuid 1024 and 2 as anonuid 1025.
struct Client {
    std::string client;
    int privilege, squash, sync;
};

// A rule built from clients in order; freed with KIVONFSRuleFree.
PKIVONFSRULE Rule(const std::string& path, const std::vector<Client>& clients)
{
    // Zeroed memory leaves head and each pNext null, which ends the list, also when there are no
    // clients.
    auto* r = static_cast<PKIVONFSRULE>(calloc(1, sizeof(KIVONFSRULE)));
    snprintf(r->szPath, sizeof r->szPath, "%s", path.c_str());
    // Points at the pointer to fill next: first the rule's head, then the pNext of the last entry.
    // The clients therefore keep their order with no special case for the first one.
    PKIVONFSRULEENTRY* tail = &r->head;
    for (const Client& c : clients) {
        auto* e = static_cast<PKIVONFSRULEENTRY>(calloc(1, sizeof(KIVONFSRULEENTRY)));
        snprintf(e->szClient, sizeof e->szClient, "%s", c.client.c_str());
        e->privilege = c.privilege;
        e->squash = c.squash;
        e->sync = c.sync;
        *tail = e;
        tail = &e->pNext;
    }
    return r;
}

// An empty result can mean either that the path has no rule or that the read failed. Callers that
// need to tell these apart pass pResult, which gets 1 for a rule found, 0 for none and -1 for an
// error.
std::vector<Client> Got(const char* file, const char* path, int* pResult = nullptr)
{
    PKIVONFSRULE r = nullptr;
    const int n = KIVONFSRuleGet(file, path, &r);
    if (pResult)
        *pResult = n;
    std::vector<Client> out;
    for (PKIVONFSRULEENTRY e = r ? r->head : nullptr; e; e = e->pNext)
        out.push_back({e->szClient, e->privilege, e->squash, e->sync});
    KIVONFSRuleFree(r);
    return out;
}

// Needed by EXPECT_EQ on vectors of Client; it stands in the same namespace as Client so that the
// comparison inside the standard library can find it.
bool operator==(const Client& a, const Client& b)
{
    return a.client == b.client && a.privilege == b.privilege && a.squash == b.squash && a.sync == b.sync;
}

class Nfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll(kFile);
        RemoveAll(SZF_NFS_EXPORTS_MAP);
        // This file tells the library whether the board keeps a map of the exports. Without it the
        // map must stay untouched, which is the starting point for every test here.
        RemoveAll("/dev/kivobios");
        KVLIBCErrSet(0, nullptr, 0);
    }
};

TEST_F(Nfs, SetWritesTheRuleAndGetReadsItBack)
{
    PKIVONFSRULE r = Rule("/volume1/data", {{"*", KIVO_NFS_RW, KIVO_NFS_SQUASH_1024, 1},
                                            {"10.0.0.0/24", KIVO_NFS_RO, KIVO_NFS_NO_SQUASH, 0},
                                            {"host.lan", KIVO_NFS_RW, KIVO_NFS_SQUASH_1025, 1}});
    ASSERT_EQ(KIVONFSRuleSet(kFile, "/volume1/data", r), 0);
    KIVONFSRuleFree(r);
    // Each rule starts with a line break and the file has none at its end. The anonymous ids
    // follow from squash: 1024 and 1025 go with group 100, and without root squash both ids are 0.
    EXPECT_EQ(ReadFile(kFile),
              "\n/volume1/data"
              "\t*(rw,sync,no_wdelay,root_squash,insecure_locks,anonuid=1024,anongid=100)"
              "\t10.0.0.0/24(ro,async,no_wdelay,no_root_squash,insecure_locks,anonuid=0,anongid=0)"
              "\thost.lan(rw,sync,no_wdelay,root_squash,insecure_locks,anonuid=1025,anongid=100)");
    struct stat st;
    ASSERT_EQ(stat(kFile, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Read back last client first.
    EXPECT_EQ(Got(kFile, "/volume1/data"),
              (std::vector<Client>{{"host.lan", 1, 2, 1}, {"10.0.0.0/24", 0, 0, 0}, {"*", 1, 1, 1}}));
    // Starts at a value that is neither a result nor an error code used here, so the 0 below must
    // have come from the read.
    int n = -2;
    EXPECT_TRUE(Got(kFile, "/volume1/other", &n).empty());
    EXPECT_EQ(n, 0);
}

TEST_F(Nfs, ClientsComeBackReversedAndWrittenSo)
{
    WriteFile(kFile, "/volume1/a  A(rw,no_root_squash,sync) B(ro)\n");
    const auto got = Got(kFile, "/volume1/a");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].client, "B");
    EXPECT_EQ(got[1].client, "A");
    EXPECT_EQ(got[1].squash, 0);
    // B names no squash option and no anonuid, and such an entry is reported with the same value
    // as squash to 1025.
    EXPECT_EQ(got[0].squash, 2) << "root squashed to the default anonuid";
    EXPECT_EQ(got[0].privilege, 0);
    PKIVONFSRULE r = nullptr;
    ASSERT_EQ(KIVONFSRuleGet(kFile, "/volume1/a", &r), 1);
    ASSERT_EQ(KIVONFSRuleSet(kFile, "/volume1/a", r), 0);
    KIVONFSRuleFree(r);
    const std::string text = ReadFile(kFile);
    // Reading returns the clients in reverse and setting writes them in list order, so a read
    // followed by a set turns the order in the file around. The tab in the search text ties each
    // match to the start of a client.
    EXPECT_LT(text.find("\tB("), text.find("\tA("));
}

TEST_F(Nfs, PathsAreEscaped)
{
    // A space would end the path, a hash would start a comment, and the backslash and quote have
    // meanings of their own in the file, so each has to be written as a three-digit octal escape.
    const char* path = "/volume1/my data#1\\\"x\"";
    PKIVONFSRULE r = Rule(path, {{"*", 1, 0, 1}});
    ASSERT_EQ(KIVONFSRuleSet(kFile, path, r), 0);
    KIVONFSRuleFree(r);
    const std::string text = ReadFile(kFile);
    // Cuts the text before the first tab, which leaves the leading line break and the escaped
    // path: \040 for the space, \043 for the hash, \134 for the backslash and \042 for each quote.
    EXPECT_EQ(text.substr(0, text.find('\t')), "\n/volume1/my\\040data\\0431\\134\\042x\\042");
    EXPECT_EQ(Got(kFile, path).size(), 1u);
}

// The two functions match paths differently. Get needs the exact spelling, while setting
// /volume1/data also removes the rules of /volume1/DATA and /volume1/Data, so at most one spelling
// is left.
TEST_F(Nfs, SetDropsThePathInAnyCaseGetOnlyTheExactOne)
{
    WriteFile(kFile, "/volume1/DATA *(rw)\n/volume1/keep *(ro)\n/volume1/Data h1(rw) h2(rw)\n");
    EXPECT_EQ(Got(kFile, "/volume1/DATA").size(), 1u);
    EXPECT_EQ(Got(kFile, "/volume1/Data").size(), 2u);
    EXPECT_TRUE(Got(kFile, "/volume1/data").empty());
    PKIVONFSRULE r = Rule("/volume1/data", {{"*", 1, 1, 1}});
    ASSERT_EQ(KIVONFSRuleSet(kFile, "/volume1/data", r), 0);
    KIVONFSRuleFree(r);
    EXPECT_TRUE(Got(kFile, "/volume1/DATA").empty());
    EXPECT_TRUE(Got(kFile, "/volume1/Data").empty());
    EXPECT_EQ(Got(kFile, "/volume1/data").size(), 1u);
    EXPECT_EQ(Got(kFile, "/volume1/keep").size(), 1u);
}

TEST_F(Nfs, DeletingLeavesNoLinesAndAMissingFileIsMadeEmpty)
{
    // Deleting from a file that does not exist succeeds and creates it empty.
    EXPECT_EQ(KIVONFSRuleDelete(kFile, "/volume1/x"), 0);
    EXPECT_TRUE(FileExists(kFile));
    EXPECT_EQ(ReadFile(kFile), "");
    WriteFile(kFile, "/volume1/x *(rw)\n");
    EXPECT_EQ(KIVONFSRuleDelete(kFile, "/volume1/x"), 0);
    EXPECT_EQ(ReadFile(kFile), "");
}

// Entries of other paths keep every option, written back in full.
TEST_F(Nfs, OtherPathsKeepEveryOption)
{
    // Already in the writer's own layout and option order, so it must come through unchanged byte
    // for byte. The comma in squash_uids=0-15,20 is part of the value, so a plain split at commas
    // would take 20 for an option.
    const std::string other =
        "\n/volume1/other"
        "\t*(rw,async,no_wdelay,nohide,crossmnt,insecure,root_squash,all_squash,subtree_check,insecure_locks,"
        "noacl,fsid=7,mountpoint=/volume1,squash_uids=0-15,20,squash_gids=100,anonuid=65534,anongid=65534)"
        "\n/volume1/ref\tsrv(ro,sync,no_wdelay,no_root_squash,fsid=1a2b,mountpoint,refer=/x@srv2,anonuid=1,anongid=2)";
    WriteFile(kFile, other);
    PKIVONFSRULE r = Rule("/volume1/data", {{"*", 1, 1, 1}});
    ASSERT_EQ(KIVONFSRuleSet(kFile, "/volume1/data", r), 0);
    KIVONFSRuleFree(r);
    const std::string text = ReadFile(kFile);
    // Only the beginning is compared, because the new rule is appended after the existing ones.
    EXPECT_EQ(text.substr(0, other.size()), other);
}

// A set does not rewrite a file it cannot read whole: an option it does not
// know, or a broken line, would be lost.
TEST_F(Nfs, FilesItCannotGiveBackAreLeftAlone)
{
    // In order: an unknown option, a missing closing bracket, an anonuid that is no number, a
    // quote that is never closed, and an escape with too few digits.
    const char* files[] = {"/volume1/s *(rw,sec=krb5p)\n", "/volume1/s *(rw\n", "/volume1/s *(rw,anonuid=x)\n",
                           "\"/volume1/open *(rw)\n", "/volume1/s\\0 *(rw)\n"};
    for (const char* f : files) {
        WriteFile(kFile, f);
        PKIVONFSRULE r = Rule("/volume1/data", {{"*", 1, 1, 1}});
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVONFSRuleSet(kFile, "/volume1/data", r), -1) << f;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT) << f;
        KIVONFSRuleFree(r);
        EXPECT_EQ(ReadFile(kFile), f);
        EXPECT_EQ(KIVONFSRuleGet(kFile, "/volume1/s", &r), -1) << f;
    }
    // Comments, continued lines, quoted paths and defaults are read.
    WriteFile(kFile, "# all\n\"/volume1/q x\" -rw,no_root_squash a \\\n  b(ro) # end\n/volume1/bare\n");
    // The options after the dash are defaults for the clients that follow. Client a takes them as
    // they are, while b changes only rw to ro and keeps no_root_squash. The list is again last
    // client first.
    EXPECT_EQ(Got(kFile, "/volume1/q x"), (std::vector<Client>{{"b", 0, 0, 1}, {"a", 1, 0, 1}}));
    // A path without any client is open to every host with the defaults: read-only, root squashed,
    // sync.
    EXPECT_EQ(Got(kFile, "/volume1/bare"), (std::vector<Client>{{"*", 0, 2, 1}}));
}

TEST_F(Nfs, ArgumentsAndClientsThatCouldAddLines)
{
    WriteFile(kFile, "/volume1/a *(rw)\n");
    const std::string before = ReadFile(kFile);
    for (const char* client : {"a b", "x(rw)", "h\n/volume1/evil", "h)", "", "h,no_root_squash"}) {
        // The valid client comes first, so the check must cover the whole list before anything is
        // written.
        PKIVONFSRULE r = Rule("/volume1/d", {{"ok", 1, 1, 1}, {client, 1, 1, 1}});
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVONFSRuleSet(kFile, "/volume1/d", r), -1) << client;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << client;
        KIVONFSRuleFree(r);
    }
    EXPECT_EQ(ReadFile(kFile), before);
    for (const char* client : {"*", "*.lan", "192.168.1.0/255.255.255.0", "fe80::1", "@netgroup", "host-1_a"}) {
        PKIVONFSRULE r = Rule("/volume1/d", {{client, 1, 1, 1}});
        EXPECT_EQ(KIVONFSRuleSet(kFile, "/volume1/d", r), 0) << client;
        KIVONFSRuleFree(r);
    }
    PKIVONFSRULE r = nullptr;
    // Paths here have to lie under a volume: /tmp/x, /home/x and a new path of /tmp/b are all
    // refused, as are an empty file name and a null result pointer.
    EXPECT_EQ(KIVONFSRuleGet(kFile, "/tmp/x", &r), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVONFSRuleGet("", "/volume1/a", &r), -1);
    EXPECT_EQ(KIVONFSRuleGet(kFile, "/volume1/a", nullptr), -1);
    EXPECT_EQ(KIVONFSRuleSet(kFile, "/home/x", nullptr), -1);
    EXPECT_EQ(KIVONFSRuleChangePath(kFile, "/volume1/a", "/tmp/b"), -1);
}

TEST_F(Nfs, ChangePathCarriesEveryOption)
{
    // The path /volume1/OLD differs only in case from the one being renamed; its rule for h3 is
    // dropped and not moved.
    const std::string rules =
        "/volume1/old h1(rw,all_squash,squash_gids=5-6,fsid=3,anonuid=1024,anongid=100) h2(ro)\n"
        "/volume1/OLD h3(rw)\n/volume1/keep *(ro)\n";
    WriteFile(kFile, rules);
    WriteFile(SZF_NFS_EXPORTS_MAP, rules);
    ASSERT_EQ(KIVONFSRuleChangePath(kFile, "/volume1/old", "/volume2/new"), 0);
    const std::string text = ReadFile(kFile);
    // The renamed rule goes to the end, with h1 still before h2, unlike a read followed by a set.
    // Options that were not given are written out with their defaults, such as sync and the
    // anonymous ids 65534.
    EXPECT_EQ(text,
              "\n/volume1/keep\t*(ro,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)"
              "\n/volume2/new"
              "\th1(rw,sync,no_wdelay,root_squash,all_squash,fsid=3,squash_gids=5-6,anonuid=1024,anongid=100)"
              "\th2(ro,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)");
    EXPECT_EQ(ReadFile(SZF_NFS_EXPORTS_MAP), rules) << "no map on this board";

    // Where the board keeps the map, it changes from its own rules.
    WriteFile("/dev/kivobios", "sharemap 1\n");
    WriteFile(SZF_NFS_EXPORTS_MAP, "/volume2/new m(rw)\n/volume1/other *(rw)\n");
    EXPECT_EQ(InChild([] { return KIVONFSRuleChangePath(kFile, "/volume2/new", "/volume3/n") == 0; }), 1);
    // The map had its own client m for this path, and that client moves. The clients h1 and h2
    // from the exports file are not copied into it.
    EXPECT_EQ(ReadFile(SZF_NFS_EXPORTS_MAP),
              "\n/volume1/other\t*(rw,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)"
              "\n/volume3/n\tm(rw,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)");
    EXPECT_EQ(Got(kFile, "/volume3/n").size(), 2u);

    // An old path without rules changes neither file.
    const std::string a = ReadFile(kFile), b = ReadFile(SZF_NFS_EXPORTS_MAP);
    EXPECT_EQ(InChild([] { return KIVONFSRuleChangePath(kFile, "/volume9/none", "/volume9/x"); }), 0);
    EXPECT_EQ(ReadFile(kFile), a);
    EXPECT_EQ(ReadFile(SZF_NFS_EXPORTS_MAP), b);
}

// Two processes setting rules at once: neither change is lost.
TEST_F(Nfs, ConcurrentSetsKeepBothChanges)
{
    // Every set rewrites the whole file. If two processes both read it before either wrote, the
    // later write would drop the other's rule, and 60 rounds each give that many chances to
    // happen.
    auto work = [](const char* base) {
        for (int i = 0; i < 60; ++i) {
            const std::string path = std::string(base) + std::to_string(i);
            PKIVONFSRULE r = Rule(path, {{"*", 1, 1, 1}});
            const int rc = KIVONFSRuleSet(kFile, path.c_str(), r);
            KIVONFSRuleFree(r);
            if (rc != 0)
                return 1;
        }
        return 0;
    };
    // The children leave through _exit, so they do not go on to run the remaining tests or the
    // test program's exit handlers.
    pid_t a = fork();
    if (a == 0)
        _exit(work("/volume1/a"));
    pid_t b = fork();
    if (b == 0)
        _exit(work("/volume1/b"));
    int sa = 0, sb = 0;
    waitpid(a, &sa, 0);
    waitpid(b, &sb, 0);
    // A failed EXPECT in a child would not reach this process, so each child reports through its
    // exit status.
    EXPECT_EQ(WEXITSTATUS(sa), 0);
    EXPECT_EQ(WEXITSTATUS(sb), 0);
    for (const char* base : {"/volume1/a", "/volume1/b"})
        for (int i = 0; i < 60; ++i) {
            const std::string path = std::string(base) + std::to_string(i);
            // Exactly one client for each of the 120 paths shows that no rule was lost.
            EXPECT_EQ(Got(kFile, path.c_str()).size(), 1u) << path;
        }
}

}  // namespace
}  // namespace kivo::test

namespace kivo::test {
namespace {

// Debian's exportfs reads what the rules write, without the kernel's NFS
// server: it parses the file into its table of exports.
TEST_F(Nfs, ExportfsReadsTheWrittenFile)
{
    // The exported directories are created along with the folder where exportfs keeps etab, its
    // table of exports.
    for (const char* dir : {"/volume1/my data", "/volume1/b", "/var/lib/nfs"})
        kivo::test::Run(std::string("mkdir -p '") + dir + "'");
    PKIVONFSRULE r = Rule("/volume1/my data", {{"*", 1, 1, 1}, {"10.0.0.0/24", 0, 0, 0}});
    ASSERT_EQ(KIVONFSRuleSet(kFile, "/volume1/my data", r), 0);
    KIVONFSRuleFree(r);
    r = Rule("/volume1/b", {{"192.168.5.7", 1, 2, 1}});
    ASSERT_EQ(KIVONFSRuleSet(kFile, "/volume1/b", r), 0);
    KIVONFSRuleFree(r);
    std::string out;
    ASSERT_EQ(kivo::test::Run("exportfs -ra 2>&1", &out), 0) << out;
    const std::string etab = ReadFile("/var/lib/nfs/etab");
    // Only parts of the lines are compared, because exportfs adds options of its own. The anonuid
    // 1025 can come only from /volume1/b, the one rule set with squash 2.
    for (const char* want : {"/volume1/my\\040data\t*(rw,sync,", "/volume1/my\\040data\t10.0.0.0/24(ro,async,",
                             "/volume1/b\t192.168.5.7(rw,", "anonuid=1025,anongid=100"})
        EXPECT_NE(etab.find(want), std::string::npos) << want << "\n" << etab;
}

}  // namespace
}  // namespace kivo::test

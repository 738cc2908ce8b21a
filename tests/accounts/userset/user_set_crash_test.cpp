// User-set batches and dumps killed just before each of their name changes
// in turn, the next account operation run in another process, and then the
// files judged as a reader outside the library sees them: the whole batch or
// none of it, in passwd, shadow, the SMB password file, the groups, the
// share lists, the home and preference folders, the FTP chroot list and the
// VPN privileges; and a user made later with a freed name gets nothing of
// the user who had it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "account_state.h"
#include "accounts_fixture.h"
#include "crash_points.h"
#include "devroot.h"
#include "kivo_ftp.h"
#include "kivo_group.h"
#include "kivo_netbkp.h"
#include "kivo_share.h"
#include "kivo_user.h"
#include "kivo_user_set.h"
#include "kvlib_error.h"
#include "kvlib_mresult.h"
#include "kvlib_settings.h"
#include "userset_fixture.h"

namespace kivo::test {
namespace {

// Every password a scenario gives or keeps.
const std::vector<std::string> kPasswords = {"Adm-pw", "Guest-pw", "Alice-1", "Alice-2", "Bob-1",
                                             "Bob-2",  "Carol-1",  "Dave-1",  "Fresh-1"};

struct Scenario {
    const char* what;
    std::function<int()> op;
    std::vector<std::string> names;      // whose facts are judged
    std::vector<std::string> mustAfter;  // facts a finished run must give
    bool vpnOpen = false;
    bool lists = true;  // deletes leave the lists to later rebuilds
    std::function<std::set<std::string>()> more;  // facts of other files
};

// The network-backup server's account: its group, its user list and its
// secrets ("?" for a secret made of no password of the sweeps).
std::set<std::string> NetBackupFacts()
{
    std::set<std::string> f;
    auto groups = GroupMembers();
    for (const std::string& m : groups["smmsp"])
        f.insert("smmsp " + m);
    for (const std::string& line : FileLines(SZF_RSYNCD_CONF))
        if (line.compare(0, 12, "auth users =") == 0)
            for (std::string name : CommaItems(line.substr(12)))
                f.insert("auth " + name.substr(name.find_first_not_of(' ')));
    int secrets = 0;
    for (const std::string& line : FileLines(SZF_RSYNCD_SECRETS)) {
        ++secrets;
        std::string pw = "?";
        for (const char* p : {"Rs-1", "Rs-2"}) {
            char crypt[128];
            if (KIVONetBkpCryptPass(p, crypt, sizeof crypt) == 0 &&
                line.compare(line.find(':') + 1, std::strlen(crypt) + 1, std::string(crypt) + "|") == 0)
                pw = p;
        }
        f.insert("secret " + line.substr(0, line.find(':')) + " " + pw);
    }
    f.insert("secrets " + std::to_string(secrets));
    return f;
}

const char* const kMemory[] = {"/etc", "/usr/kivo/etc", "/tmp", SZ_USER_HOMES_DIR};

// The device of every sweep, in memory: a kill is about processes, not the
// disk, and every crash point lays it anew.
class UserSetCrash : public UserSetTest {
protected:
    void SetUp() override
    {
        UserSetTest::SetUp();
        info_ = ReadFile("/etc/kivoinfo.conf") + "userHomeEnable=\"yes\"\n";
        RemoveAll("/usr/libexec/user_set");
        MustRun("mkdir -p " SZ_USER_HOMES_DIR);
        mem_ = std::make_unique<InMemoryFolders>(std::vector<std::string>(std::begin(kMemory), std::end(kMemory)));
        ASSERT_TRUE(mem_->Ok());
    }
    void TearDown() override
    {
        snaps_[0].reset();
        snaps_[1].reset();
        mem_.reset();
    }

    // The users and everything that carries their names, with current
    // caches, as on a device in use. vpnOpen: the VPN privileges are off, so
    // that new users get a line of their own.
    void Lay(bool vpnOpen = false)
    {
        std::unique_ptr<TreeSnapshot>& snap = snaps_[vpnOpen ? 1 : 0];
        if (snap) {
            snap->Restore();
            return;
        }
        for (const char* d : kMemory)
            for (const std::string& e : FolderEntries(d))
                RemoveAll(std::string(d) + "/" + e);
        WriteNamedAccounts(info_, vpnOpen);
        if (netBackup_)
            WriteFile(SZF_RSYNCD_CONF, "uid = root\n");
        KIVOUserDBClose(KIVOUserDBOpen());
        KIVOGroupDBClose(KIVOGroupDBOpen());
        KIVOShareDBClose(KIVOShareDBOpen());
        snap = std::make_unique<TreeSnapshot>(std::vector<std::string>(std::begin(kMemory), std::end(kMemory)));
    }

    // Before and after a whole run; then every crash point, each judged.
    void Sweep(const Scenario& s)
    {
        SCOPED_TRACE(s.what);
        Lay(s.vpnOpen);
        const auto facts = [&] {
            std::set<std::string> f = UserFacts(s.names, kPasswords, s.lists);
            if (s.more)
                f.merge(s.more());
            return f;
        };
        const std::set<std::string> before = facts();
        std::set<std::string> usersBefore;
        for (const auto& [name, line] : LinesByName(SZF_PASSWD))
            usersBefore.insert(name);
        Lay(s.vpnOpen);
        ASSERT_EQ(InChild(s.op), 0);
        const std::set<std::string> after = facts();
        for (const std::string& must : s.mustAfter)
            EXPECT_TRUE(after.count(must)) << "a whole run gives no \"" << must << "\"";
        ASSERT_NE(before, after);
        Lay(s.vpnOpen);
        const std::vector<std::string> trail = CrashPointTrail(s.op);

        SweepAndJudge(
            s.what, [&] { Lay(s.vpnOpen); }, s.op,
            [&] {
                std::string out = LookUpAUser();
                for (const std::string& f : facts())
                    out += "= " + f + "\n";
                for (const std::string& p : AccountProblems(s.lists))
                    out += "! " + p + "\n";
                const auto passwd = LinesByName(SZF_PASSWD);
                std::vector<BatchItem> items;
                for (const std::string& n : s.names)
                    if (s.lists && !passwd.count(n) && usersBefore.count(n))
                        items.push_back({nullptr, n.c_str(), "Fresh-1"});
                if (!items.empty() && RunUserBatch(items) != 0)
                    out += "! new users of the freed names cannot be made\n";
                for (const BatchItem& it : items)
                    for (const std::string& f : UserFacts({it.name}, kPasswords))
                        out += "+ " + std::string(it.name) + "|" + f + "\n";
                return out;
            },
            before, after,
            [&](const std::vector<std::string>& lines) {
                std::map<std::string, std::set<std::string>> fresh;
                for (const std::string& line : lines)
                    if (line.compare(0, 2, "+ ") == 0)
                        fresh[line.substr(2, line.find('|') - 2)].insert(line.substr(line.find('|') + 1));
                // A user made with a name the batch freed starts with nothing.
                for (const auto& [n, facts] : fresh) {
                    std::string uid;
                    for (const std::string& f : facts)
                        if (f.compare(0, 8 + n.size(), "passwd " + n + " ") == 0)
                            uid = f.substr(f.rfind(' ') + 1);
                    std::set<std::string> want = {"passwd " + n + " uid " + uid, "password " + n + " Fresh-1",
                                                  "home " + n + " uid " + uid + " note none"};
                    if (s.vpnOpen)
                        want.insert("vpn " + n + " 0");
                    EXPECT_EQ(facts, want) << "a new " << n;
                }
            });
        if (HasFailure()) {
            std::string all;
            for (const std::string& c : trail)
                all += "\n  " + c;
            ADD_FAILURE() << "the name changes of a whole run:" << all;
        }
    }

    std::string info_;
    bool netBackup_ = false;
    std::unique_ptr<InMemoryFolders> mem_;
    std::unique_ptr<TreeSnapshot> snaps_[2];
};


TEST_F(UserSetCrash, NewUsersComeWhole)
{
    Sweep({"two new users",
                  [] { return RunUserBatch({{nullptr, "carol", "Carol-1"}, {nullptr, "dave", "Dave-1"}}) == 0 ? 0 : 1; },
                  {"carol", "dave"},
                  {"passwd carol uid 1028", "password carol Carol-1", "password dave Dave-1",
                   "home dave uid 1029 note none", "vpn carol 0"},
                  true});
}

TEST_F(UserSetCrash, RenamesComeWhole)
{
    Sweep({"two renames, one with a new password",
                  [] { return RunUserBatch({{"alice", "alicia", "Alice-2"}, {"Bob", "robert", nullptr}}) == 0 ? 0 : 1; },
                  {"alice", "alicia", "Bob", "robert"},
                  {"passwd alicia uid 1026", "password alicia Alice-2", "password robert Bob-1",
                   "group administrators alicia", "group staff robert", "list docs/write list alicia",
                   "list pub/invalid users robert", "pref alicia of alice", "home robert uid 1027 note Bob",
                   "chroot alicia", "vpn robert 1"}});
}

TEST_F(UserSetCrash, AChainOfRenamesComesWhole)
{
    // Bob's name goes to alice in the batch that takes it from him.
    Sweep({"a chain of renames",
                  [] { return RunUserBatch({{"Bob", "robert", nullptr}, {"alice", "Bob", nullptr}}) == 0 ? 0 : 1; },
                  {"alice", "Bob", "robert"},
                  {"passwd Bob uid 1026", "passwd robert uid 1027", "password Bob Alice-1",
                   "group administrators Bob", "group staff robert", "list pub/invalid users robert",
                   "list pub/read list Bob", "pref Bob of alice", "pref robert of Bob", "home Bob uid 1026 note alice",
                   "chroot robert", "vpn Bob 3", "vpn robert 1"}});
}

TEST_F(UserSetCrash, TheNetworkBackupAccountComesWithItsUser)
{
    // A user of a name the backup service reserves takes its account along.
    const std::string defaults = ReadFile(KVLIB_SZF_KIVOINFO_DEFAULTS);
    WriteFile(KVLIB_SZF_KIVOINFO_DEFAULTS, defaults + "netbkp=\"yes\"\n");
    netBackup_ = true;
    Sweep({"a new reserved user",
           [] { return RunUserBatch({{nullptr, "rsync", "Rs-1"}}) == 0 ? 0 : 1; },
           {"rsync"},
           {"passwd rsync uid 1028", "smmsp rsync", "auth rsync", "secret rsync Rs-1", "secrets 1"},
           false,
           true,
           NetBackupFacts});
    WriteFile(KVLIB_SZF_KIVOINFO_DEFAULTS, defaults);
}

TEST_F(UserSetCrash, NewPasswordsComeWhole)
{
    Sweep({"two new passwords",
                  [] { return RunUserBatch({{"alice", "alice", "Alice-2"}, {"Bob", "Bob", "Bob-2"}}) == 0 ? 0 : 1; },
                  {"alice", "Bob"},
                  {"password alice Alice-2", "password Bob Bob-2"}});
}

TEST_F(UserSetCrash, DeletedUsersGoWhole)
{
    Sweep({"two deleted users",
                  [] {
                      PKIVOUSERDB db = KIVOUserDBOpen();
                      const int r = db && KIVOUserDBDelete(db, "ALICE") == 0 && KIVOUserDBDelete(db, "BOB") == 0 &&
                                            KIVOUserDBDump(db) == 0
                                        ? 0
                                        : 1;
                      KIVOUserDBClose(db);
                      return r;
                  },
                  {"alice", "Bob", "admin"},
                  {"passwd admin uid 1024"},
                  false,
                  false});
}

}  // namespace
}  // namespace kivo::test

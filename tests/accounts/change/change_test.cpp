// The account change itself: what a killed change leaves and who finishes
// it, what a killed cache build leaves, a record that is not to be
// trusted, a file someone else replaced after a kill, a rename that fails
// part-way, the homes a new user is given, and the syncs of one dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "account_state.h"
#include "accounts_fixture.h"
#include "config/config_upgrade.h"
#include "crash_points.h"
#include "devroot.h"
#include "kivo_cxx/account_change.h"
#include "kivo_group.h"
#include "kivo_user.h"
#include "kivo_user_set.h"
#include "kvlib_error.h"
#include "kvlib_mresult.h"
#include "kvlib_settings.h"
#include "syscall_trace.h"

namespace kivo::test {
namespace {

const std::string kRecord = kivo::accounts::kChangeRecord;

int RenameAlice()
{
    return RunUserBatch({{"alice", "alicia", nullptr}}) == 0 ? 0 : 1;
}

// Runs op in a child killed just after its intent record is in place: the
// change pending, nothing of it renamed yet. prepare lays the device before
// each of the two runs (the first one counts the name changes).
void LeavePending(const std::function<void()>& prepare, const std::function<int()>& op)
{
    prepare();
    const std::vector<std::string> trail = CrashPointTrail(op);
    prepare();
    const auto at = std::find_if(trail.begin(), trail.end(), [](const std::string& c) {
        return c.compare(0, 7, "rename ") == 0 && c.size() > kRecord.size() &&
               c.compare(c.size() - kRecord.size() - 1, std::string::npos, " " + kRecord) == 0;
    });
    ASSERT_NE(at, trail.end()) << "no record is written";
    const CrashRun run = RunToCrashPoint(static_cast<int>(at - trail.begin()) + 2, op);
    ASSERT_TRUE(run.killed);
    ASSERT_TRUE(FileExists(kRecord));
}

class AccountChange : public AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        HoldToPowerCuts();
        // The LAN Manager hash needs the device's code page.
        info_ = ReadFile(KVLIB_SZF_KIVOINFO) + "codepage=\"enu\"\nuserHomeEnable=\"yes\"\n";
        WriteFile(KVLIB_SZF_KIVOINFO, info_);
        RemoveAll("/usr/libexec/user_set");
        MustRun("mkdir -p " SZ_USER_HOMES_DIR);
    }
    // The named accounts in memory.
    void InMemory()
    {
        mem_ = std::make_unique<InMemoryFolders>(std::vector<std::string>(std::begin(kMemory), std::end(kMemory)));
        ASSERT_TRUE(mem_->Ok());
        Relay();
    }
    // The named accounts as they were first laid.
    void Relay()
    {
        for (const char* d : kMemory)
            for (const std::string& e : FolderEntries(d))
                RemoveAll(std::string(d) + "/" + e);
        WriteNamedAccounts(info_, false);
    }
    static constexpr const char* kMemory[] = {"/etc", "/usr/kivo/etc", "/tmp", SZ_USER_HOMES_DIR};
    void TearDown() override { mem_.reset(); }

    std::string info_;
    std::unique_ptr<InMemoryFolders> mem_;
};

TEST_F(AccountChange, KilledCacheBuildsLeaveNothingForGood)
{
    InMemory();
    const struct {
        const char* what;
        const char* prefix;
        int (*build)();
    } builds[] = {{"users", ".db.user.tmp.", KIVOUserDBRebuild}, {"groups", ".db.group.tmp.", KIVOGroupDBRebuild}};
    for (const auto& b : builds) {
        SCOPED_TRACE(b.what);
        const auto left = [&] {
            int n = 0;
            for (const std::string& e : FolderEntries("/tmp"))
                n += e.compare(0, std::strlen(b.prefix), b.prefix) == 0;
            return n;
        };
        int leftByKills = 0;
        SweepCrashPoints([] {}, [&] { return b.build() == 0 ? 0 : 1; },
                         [&](int, const CrashRun& run) {
                             leftByKills += run.killed && left() > 0;
                             // The next build, in a process of its own.
                             EXPECT_EQ(InChild([&] { return b.build() == 0 ? 0 : 1; }), 0);
                             EXPECT_EQ(left(), 0) << "a build folder stays behind";
                         });
        EXPECT_GT(leftByKills, 0) << "no kill left a folder: nothing was shown";
    }
}

// A batch killed before its record leaves the old files, and its staged
// copies only until the next change that stages beside them.
TEST_F(AccountChange, StagedCopiesOfABatchKilledBeforeItsRecordGoWithTheNextChange)
{
    InMemory();
    const char* const folders[] = {"/etc", "/usr/kivo/etc", "/usr/kivo/etc/private"};
    // A new copy of a file of the folder: "<file>." and more, beside the file.
    const auto copies = [&] {
        std::vector<std::string> out;
        for (const char* d : folders) {
            const std::set<std::string> names = FolderEntries(d);
            for (const std::string& e : names) {
                // The record's own temporary file.
                if (e.compare(0, 21, ".kivoaccounts.intent.") == 0)
                    out.push_back(std::string(d) + "/" + e);
                for (const std::string& f : names)
                    if (e.size() > f.size() + 1 && e.compare(0, f.size() + 1, f + ".") == 0 &&
                        S_ISREG(Lstat(std::string(d) + "/" + f).st_mode))
                        out.push_back(std::string(d) + "/" + e);
            }
        }
        return out;
    };
    int leftByKills = 0;
    SweepCrashPoints([&] { Relay(); }, RenameAlice, [&](int, const CrashRun& run) {
        if (!run.killed || FileExists(kRecord))
            return;
        leftByKills += !copies().empty();
        EXPECT_EQ(InChild(RenameAlice), 0);
        EXPECT_EQ(copies(), std::vector<std::string>{}) << run.at;
    });
    EXPECT_GT(leftByKills, 0) << "no kill left a copy: nothing was shown";
}

// A process whose lookups keep their cache open, as a daemon's do, sees
// what another process changed at its next lookup: a change made, and a
// change a killed process left pending, which that lookup finishes.
TEST_F(AccountChange, AKeptReaderCacheSeesAnotherProcesssChangeAtTheNextLookup)
{
    InMemory();
    const std::string aside = kRecord + ".aside";
    const auto found = [](const char* szName) {
        PKIVOUSER u = nullptr;
        const int r = KIVOUserGet(szName, &u);
        KIVOUserFree(u);
        return r == 0;
    };
    const struct {
        const char* what;
        bool pending;
    } cases[] = {{"a user set", false}, {"a pending change", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.pending) {
            LeavePending([&] { Relay(); }, RenameAlice);
            // Out of the way while this process opens and keeps its cache.
            ASSERT_EQ(rename(kRecord.c_str(), aside.c_str()), 0);
        } else {
            Relay();
        }
        ASSERT_TRUE(found("alice"));
        usleep(50 * 1000);
        ASSERT_TRUE(found("alice"));
        const std::vector<int> kept = UserCacheNameFds();
        ASSERT_EQ(kept.size(), 1u);
        ASSERT_TRUE(found("alice"));
        ASSERT_EQ(UserCacheNameFds(), kept) << "the cache is kept between lookups";
        if (c.pending)
            ASSERT_EQ(rename(aside.c_str(), kRecord.c_str()), 0);
        else
            ASSERT_EQ(InChild(RenameAlice), 0);
        EXPECT_TRUE(found("alicia"));
        EXPECT_FALSE(found("alice"));
        EXPECT_FALSE(FileExists(kRecord));
        EXPECT_EQ(LinesByName(SZF_PASSWD).count("alice"), 0u);
    }
}

// The kept cache's files are held open: a folder of theirs unmounted (or
// mounted over, or renamed away) leaves them whole while their paths name
// other files, which the next lookup reads.
TEST_F(AccountChange, AKeptReaderCacheSeesItsFoldersUnmounted)
{
    InMemory();
    const auto found = [](const char* szName) {
        PKIVOUSER u = nullptr;
        const int r = KIVOUserGet(szName, &u);
        KIVOUserFree(u);
        return r == 0;
    };
    ASSERT_EQ(InChild(RenameAlice), 0);
    ASSERT_TRUE(found("alicia"));
    usleep(50 * 1000);
    ASSERT_TRUE(found("alicia"));
    ASSERT_EQ(UserCacheNameFds().size(), 1u) << "the cache is kept";
    // The disk's own folders again, which hold neither user.
    mem_.reset();
    ASSERT_EQ(LinesByName(SZF_PASSWD).count("alicia"), 0u);
    EXPECT_FALSE(found("alicia"));
}

TEST_F(AccountChange, ThePendingChangeOfAKilledBatchIsFinishedByTheNextOperation)
{
    InMemory();
    const struct {
        const char* what;
        std::function<void()> next;
    } nexts[] = {
        {"a lookup", [] {
             PKIVOUSER u = nullptr;
             KIVOUserGet("Bob", &u);
             KIVOUserFree(u);
         }},
        {"a group lookup", [] {
             PKIVOGROUP g = nullptr;
             KIVOGroupGet("staff", &g);
             KIVOGroupFree(g);
         }},
        {"a user set", [] { RunUserBatch({{nullptr, "carol", "Carol-1"}}); }},
        {"the start-up walk", [] {
             const UPDT_CONFIG_STEP none[] = {{0, nullptr, UPDT_EVENT_ALL, nullptr}};
             const UPDT_CONFIG_TABLES tables = {none, none};
             UPDTRunConfigTablesWith(1000, UPDT_EVENT_ALL, 0, &tables);
         }},
    };
    for (const auto& n : nexts) {
        SCOPED_TRACE(n.what);
        LeavePending([&] { Relay(); }, RenameAlice);
        EXPECT_EQ(LinesByName(SZF_PASSWD).count("alice"), 1u) << "nothing renamed yet";
        EXPECT_EQ(InChild([&] {
                      n.next();
                      return 0;
                  }),
                  0);
        EXPECT_FALSE(FileExists(kRecord));
        EXPECT_EQ(UserFacts({"alicia"}, {"Alice-1"}).count("group staff alicia"), 1u);
        EXPECT_EQ(LinesByName(SZF_PASSWD).count("alice"), 0u);
        EXPECT_EQ(AccountProblems(true), std::vector<std::string>{});
    }
}

TEST_F(AccountChange, ARecordNotRootsOwnIsNotFollowed)
{
    InMemory();
    const struct {
        uid_t uid;
        mode_t mode;
    } cases[] = {{1234, 0600}, {0, 0622}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.uid) + " " + std::to_string(c.mode));
        LeavePending([&] { Relay(); }, RenameAlice);
        ASSERT_EQ(chown(kRecord.c_str(), c.uid, 0), 0);
        ASSERT_EQ(chmod(kRecord.c_str(), c.mode), 0);
        ClearSyslog();
        PKIVOUSER u = nullptr;
        EXPECT_EQ(KIVOUserGet("alice", &u), 0) << "readers go on";
        KIVOUserFree(u);
        EXPECT_TRUE(SyslogContains("is not root's own: not followed."));
        EXPECT_EQ(RunUserBatch({{nullptr, "carol", "Carol-1"}}), -1) << "writers stop";
        EXPECT_EQ(LinesByName(SZF_PASSWD).count("alice"), 1u);
        // Its own again, it is followed.
        ASSERT_EQ(chown(kRecord.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(kRecord.c_str(), 0600), 0);
        EXPECT_EQ(RunUserBatch({{nullptr, "carol", "Carol-1"}}), 0);
        EXPECT_EQ(LinesByName(SZF_PASSWD).count("alicia"), 1u);
        EXPECT_EQ(AccountProblems(true), std::vector<std::string>{});
    }
}

TEST_F(AccountChange, AFileReplacedAfterAKillIsNotUndone)
{
    InMemory();
    LeavePending([&] { Relay(); }, RenameAlice);
    // Another program replaces passwd before the next account operation.
    const std::string passwd = ReadFile(SZF_PASSWD);
    WriteFile("/etc/passwd.other", passwd);
    // Caches are current by whole seconds: a replacement within the second
    // of the killed dump's stamp would look current, so it is an older one.
    const struct timespec older[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "/etc/passwd.other", older, 0), 0);
    ASSERT_EQ(rename("/etc/passwd.other", SZF_PASSWD), 0);
    const ino_t ino = Lstat(SZF_PASSWD).st_ino;
    ClearSyslog();
    PKIVOUSER u = nullptr;
    EXPECT_EQ(KIVOUserGet("alice", &u), 0) << std::hex << KVLIBCErrGet();
    KIVOUserFree(u);
    EXPECT_TRUE(SyslogContains("/etc/passwd was replaced meanwhile: the account change is given up from there."));
    EXPECT_EQ(Lstat(SZF_PASSWD).st_ino, ino);
    EXPECT_EQ(ReadFile(SZF_PASSWD), passwd);
    EXPECT_FALSE(FileExists(kRecord));
    // What was renamed before passwd still holds the old users' lines.
    for (const auto& [name, line] : LinesByName(SZF_PASSWD))
        EXPECT_TRUE(LinesByName(SZF_SHADOW).count(name)) << name;
}

TEST_F(AccountChange, ARenameThatFailsPartWayIsFinishedOnceItCan)
{
    // The device's own /etc: an immutable file needs a real file system.
    WriteNamedAccounts(info_, false);
    ASSERT_EQ(kivo::test::Run("chattr +i " SZF_PASSWD), 0);
    PKVLIBMRESULT r = KVLIBCMResultAlloc();
    PKIVOUSER alicia = nullptr;
    ASSERT_EQ(KIVOUserAlloc(&alicia, "alicia", "", -1, -1, "", "", "/bin/sh", -1, 0, ""), 0);
    alicia->szPasswd = nullptr;
    const int ret = KIVOUserSetOne("alice", alicia, &r);
    const int err = KVLIBCErrGet();
    const int code = KVLIBCMResultCoreErrorsGet(r)[0];
    KIVOUserFree(alicia);
    KVLIBCMResultFree(r);
    const bool pending = FileExists(kRecord);
    const int refused = RunUserBatch({{nullptr, "carol", "Carol-1"}});
    const int refusedErr = KVLIBCErrGet();
    kivo::test::Run("chattr -i " SZF_PASSWD);
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(err, ERR_RENAME_FAILED);
    EXPECT_EQ(code, ERR_SYSTEM_CALL) << "the item is not done";
    EXPECT_TRUE(pending) << "the files renamed before passwd wait for the rest";
    EXPECT_EQ(refused, -1) << "no batch while a change is pending";
    EXPECT_EQ(refusedErr, ERR_RENAME_FAILED);
    // The next operation, now that passwd can be replaced, finishes it.
    EXPECT_EQ(RunUserBatch({{nullptr, "carol", "Carol-1"}}), 0);
    EXPECT_FALSE(FileExists(kRecord));
    EXPECT_EQ(LinesByName(SZF_PASSWD).count("alicia"), 1u);
    EXPECT_EQ(UserFacts({"alicia"}, {"Alice-1"}).count("vpn alicia 3"), 1u);
    EXPECT_EQ(AccountProblems(true), std::vector<std::string>{});
}

TEST_F(AccountChange, ANewUserGetsOnlyAHomeThatIsHersOrRoots)
{
    InMemory();
    const struct {
        const char* what;
        uid_t owner;
        bool handed;
    } cases[] = {{"her own", 3000, true}, {"root's", 0, true}, {"another user's", 1026, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Relay();
        const std::string home = SZ_USER_HOMES_DIR "/carol";
        WriteFile(home + "/kept", "x");
        ASSERT_EQ(chown(home.c_str(), c.owner, 0), 0);
        ClearSyslog();
        PKVLIBMRESULT r = KVLIBCMResultAlloc();
        PKIVOUSER carol = nullptr;
        ASSERT_EQ(KIVOUserAlloc(&carol, "carol", "Carol-1", 3000, 100, "", "", "/bin/sh", -1, 0, ""), 0);
        EXPECT_EQ(KIVOUserSetOne(nullptr, carol, &r), 0) << std::hex << KVLIBCErrGet();
        KIVOUserFree(carol);
        KVLIBCMResultFree(r);
        const struct stat st = Lstat(home);
        EXPECT_EQ(st.st_uid, c.handed ? 3000u : c.owner);
        EXPECT_EQ(st.st_gid, c.handed ? 100u : 0u);
        EXPECT_EQ(SyslogContains("home folder " + home + " belongs to uid 1026, not handed over."), !c.handed);
        EXPECT_TRUE(FileExists(home + "/kept"));
    }
    // A folder a rename of the same batch could not take away is still its
    // user's, even when root's.
    Relay();
    MustRun("mkdir -p " SZ_USER_HOMES_DIR "/carl");
    ASSERT_EQ(chown(SZ_USER_HOMES_DIR "/alice", 0, 0), 0);
    ClearSyslog();
    EXPECT_EQ(RunUserBatch({{"alice", "carl", nullptr}, {nullptr, "alice", "Fresh-1"}}), 0);
    EXPECT_EQ(Lstat(SZ_USER_HOMES_DIR "/alice").st_uid, 0u);
    EXPECT_EQ(ReadFile(SZ_USER_HOMES_DIR "/alice/note"), "alice");
    EXPECT_TRUE(SyslogContains("home folder " SZ_USER_HOMES_DIR "/alice is still another user's, not handed over."));
}

TEST_F(AccountChange, ADumpSyncsEachNewFileOnceAndEachFolderOnceAfterItsRenames)
{
    PKIVOUSERDB db = KIVOUserDBOpen();
    ASSERT_NE(db, nullptr);
    SyscallTrace trace("fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat");
    ASSERT_TRUE(trace.ok());
    ASSERT_EQ(KIVOUserDBDump(db), 0) << std::hex << KVLIBCErrGet();
    const auto calls = trace.Stop();
    KIVOUserDBClose(db);
    const char* const files[] = {SZF_PASSWD, SZF_SHADOW, SZF_KIVOUSER, SZF_SMBPASSWD, SZF_APPPRIVILEGE};
    const auto isRenameOf = [](const std::string& c, const std::string& path) {
        return c.find("rename") == 0 && c.find("\"" + path + "\"") != std::string::npos &&
               c.find("\"" + path + ".") != std::string::npos;
    };
    size_t record = calls.size(), firstRename = calls.size(), lastRename = 0, recordGone = calls.size();
    int fsyncs = 0, fdatasyncs = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        fsyncs += calls[i].find("fsync(") == 0;
        fdatasyncs += calls[i].find("fdatasync(") == 0;
        if (isRenameOf(calls[i], kRecord))
            record = i;
        if (calls[i].find("unlink") == 0 && calls[i].find("\"" + kRecord + "\"") != std::string::npos)
            recordGone = i;
        for (const char* f : files) {
            if (isRenameOf(calls[i], f)) {
                firstRename = std::min(firstRename, i);
                lastRename = std::max(lastRename, i);
            }
        }
    }
    std::string all;
    for (const auto& c : calls)
        all += c + "\n";
    ASSERT_LT(record, firstRename) << all;
    ASSERT_LT(lastRename, recordGone) << all;
    for (const char* f : files) {
        int synced = 0;
        for (size_t i = 0; i < firstRename; ++i)
            synced += calls[i].find("fsync(") == 0 && calls[i].find(std::string("<") + f + ".") != std::string::npos;
        EXPECT_EQ(synced, 1) << f << "\n" << all;
    }
    // And the record's folder once more when the record is gone.
    for (const auto& [dir, once] : {std::pair{"/etc", 1}, std::pair{"/usr/kivo/etc/private", 0}}) {
        int between = 0, after = 0, gone = 0;
        for (size_t i = firstRename; i < calls.size(); ++i) {
            if (calls[i].find("fsync(") != 0 || calls[i].find(std::string("<") + dir + ">") == std::string::npos)
                continue;
            (i < lastRename ? between : i < recordGone ? after : gone) += 1;
        }
        EXPECT_EQ(between, 0) << dir << "\n" << all;
        EXPECT_EQ(after, 1) << dir << "\n" << all;
        EXPECT_EQ(gone, once) << dir << "\n" << all;
    }
    std::printf("one dump of five files in two folders: %d fsyncs, %d fdatasyncs\n", fsyncs, fdatasyncs);
}

}  // namespace
}  // namespace kivo::test

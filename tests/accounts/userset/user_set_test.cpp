// The user set as its callers see it: per-item codes, the account files, the
// plug-ins before and after, the administrator guard and the follow-ups.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_corvd.h"
#include "kivo_ftp.h"
#include "kivo_group.h"
#include "kivo_netbkp.h"
#include "kivo_user.h"
#include "kivo_user_set.h"
#include "kvlib_bdb.h"
#include "kvlib_error.h"
#include "kvlib_mresult.h"
#include "kvlib_settings.h"
#include "storage_fixture.h"
#include "userset_fixture.h"

namespace kivo::test {
namespace {

// Distinctive enough to be searched for literally: the password test greps whole directory trees
// for it, so no file there may contain this text for any other reason.
constexpr const char* kCanary = "Canary-pw-7731";

// One item of a batch: the old name (nullptr for a new user) and the record.
struct Item {
    const char* old;
    const char* name;
    // With -1 a new user gets the next free uid and a changed user keeps the stored one, though
    // legacy's 1022 is still renewed to 1028. Any other value is written as given.
    int uid = -1;
    const char* passwd = nullptr;  // none: the stored hashes stay
    // A day count since 1970; -1 means no expiry day and leaves that shadow field empty.
    long expire = -1;
};

// A batch and what it left: the answer, the error after it, one code per item.
struct Batch {
    // Borrowed pointers to the old names. Unlike the records in users, they are not freed by the
    // destructor.
    std::vector<char*> olds;
    std::vector<PKIVOUSER> users;
    PKVLIBMRESULT result = KVLIBCMResultAlloc();
    int ret = 0;
    int err = 0;
    // Copied out on each run and left empty when the result holds no codes, so comparing it with
    // an expected list then fails instead of reading a null pointer.
    std::vector<int> codes;

    explicit Batch(std::initializer_list<Item> items)
    {
        for (const Item& it : items) {
            PKIVOUSER u = nullptr;
            // The home belongs to no account, which lets a test tell the caller's record from what
            // the set stores for the user.
            EXPECT_EQ(KIVOUserAlloc(&u, it.name, it.passwd ? it.passwd : "", it.uid, -1, "", "/caller/home",
                                    "/bin/sh", static_cast<int>(it.expire), 0, ""),
                      0);
            // Cleared only after the allocation, which is given "" instead. Null is what marks the
            // password as not to be changed.
            if (!it.passwd)
                u->szPasswd = nullptr;
            olds.push_back(const_cast<char*>(it.old));
            users.push_back(u);
        }
    }
    ~Batch()
    {
        for (PKIVOUSER u : users)
            KIVOUserFree(u);
        KVLIBCMResultFree(result);
    }
    // A copy would hold the same record pointers and free them a second time.
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    int Run()
    {
        // The error is cleared first, so err can only come from this call and not from an earlier
        // batch or from the setup.
        KVLIBCErrSet(0, nullptr, 0);
        ret = KIVOUserSet(olds.data(), users.data(), static_cast<int>(users.size()), &result);
        err = KVLIBCErrGet();
        codes.clear();
        if (const int* c = KVLIBCMResultCoreErrorsGet(result))
            codes.assign(c, c + users.size());
        return ret;
    }
};

// The line of a user in one of the account files, "" when there is none.
std::string LineOf(const std::string& path, const std::string& name)
{
    // The added newline lets the first line of the file match like the others, and the newline and
    // colon around the name demand a whole name: "rsync" finds neither "rsyncer:" nor "xrsync:".
    // If the last line has no newline, the oversized length is cut by substr at the end of the
    // text.
    const std::string file = "\n" + ReadFile(path);
    const size_t at = file.find("\n" + name + ":");
    return at == std::string::npos ? "" : file.substr(at + 1, file.find('\n', at + 1) - at - 1);
}

// Fields count from 0. For "carol:x:1028:100" and n = 2 the start moves from 0 to 6 to 8 and the
// result is "1028". A missing field and an empty one both give "", so check LineOf where the
// difference matters.
std::string Field(const std::string& line, int n)
{
    size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; ++i)
        at = line.find(':', at) == std::string::npos ? std::string::npos : line.find(':', at) + 1;
    return at == std::string::npos ? "" : line.substr(at, line.find(':', at) - at);
}

// lstat does not follow links, so a symbolic link to a folder does not count as a folder here.
bool IsDir(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks at a link itself, not at its target. A failed lstat is reported but does not end the test;
// the caller then gets a zeroed struct.
struct stat StatOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The plug-in appends its phase argument to the file name, which gives the "--pre" ending. Each
// run overwrites the file, so it shows the latest batch only.
std::string Pre()
{
    return ReadFile("/tmp/user_set.env--pre");
}
std::string Post()
{
    return ReadFile("/tmp/user_set.env--post");
}
bool Has(const std::string& text, const std::string& want)
{
    return text.find(want) != std::string::npos;
}

// The tests that compare before and after store one entry per file in this order and use the same
// index for both.
const char* const kAccountFiles[] = {SZF_PASSWD, SZF_SHADOW, SZF_KIVOUSER, SZF_SMBPASSWD};

class UserSet : public UserSetTest {
protected:
    void SetUp() override
    {
        UserSetTest::SetUp();
        // Leftovers of an earlier test would be taken for this one's results: an old environment
        // dump, a home folder or a recorded signal. They go before the plug-in is written, since
        // its folder is among them.
        for (const char* p : {"/usr/libexec/user_set", "/tmp/user_set.env--pre", "/tmp/user_set.env--post",
                              SZF_USER_PREFERENCE_DIR, SZ_USER_HOMES_DIR, SZF_FTP_CHROOT,
                              "/usr/kivo/etc/packages/VPNHarbor", "/var/packages/VPNHarbor", "/tmp/corvd.signals"})
            RemoveAll(p);
        // A plug-in that keeps each phase's environment.
        WriteFile("/usr/libexec/user_set/env",
                  "#!/bin/sh\n[ \"$1\" = --sdk-mod-ver ] && { echo 1.0; exit 0; }\nenv | sort > /tmp/user_set.env$1\n",
                  0755);
        // chmod is not subject to the umask, so the folder ends up with this mode however it was
        // created.
        chmod("/usr/libexec/user_set", 0755);
        MustRun("mkdir -p " SZF_USER_PREFERENCE_DIR " " SZ_USER_HOMES_DIR);
    }
    // Adds to the current text, so the code page line written by the base setup stays. Call it
    // before the batch that is to see homes switched on.
    void EnableHomes() { WriteFile("/etc/kivoinfo.conf", ReadFile("/etc/kivoinfo.conf") + "userHomeEnable=\"yes\"\n"); }
};

TEST_F(UserSet, NewUserGetsTheNextFreeIdsAndThePluginsSeeBothPhases)
{
    // Created before the batch so that the signal sent at its end has a receiver.
    SignalRecorder daemon(SZF_CORVD_PID, "/tmp/corvd.signals");
    Batch b({{nullptr, "carol", -1, kCanary}});
    ASSERT_EQ(b.Run(), 0) << std::hex << b.err;
    EXPECT_EQ(b.codes, std::vector<int>{0});
    EXPECT_EQ(b.users[0]->uid, 1028);
    EXPECT_EQ(b.users[0]->gid, 100);
    EXPECT_STREQ(b.users[0]->szHome, "/caller/home") << "the caller's record keeps its own";
    const std::string line = LineOf(SZF_PASSWD, "carol");
    // The first 15 characters end inside the gid; "10" is the start of the 100 checked above.
    EXPECT_EQ(line.substr(0, 15), "carol:x:1028:10") << line;
    // The index line holds the last uid given out, here carol's 1028, and 23 characters cover it
    // with its newline.
    EXPECT_EQ(ReadFile(SZF_KIVOUSER).substr(0, 23), "#$_@UID__INDEX@_$1028$\n");
    // "$1$" is the crypt prefix of an MD5 hash, so the field is a hash and not the password.
    EXPECT_EQ(Field(LineOf(SZF_SHADOW, "carol"), 1).substr(0, 3), "$1$");

    const std::string pre = Pre(), post = Post();
    // Before the change the item has no uid yet: -1 printed as an unsigned 32-bit number is
    // 4294967295. Its code is still the preset 0x2A00, which the second phase replaces by 0x0000.
    for (const char* want : {"NITEMS=1\n", "USER_NAME_1=carol\n", "USER_OP_RESULT_1=0x2A00\n", "UID_1=4294967295\n",
                             "USER_EXPIRE_1=-1\n", "RESULT=0\n"})
        EXPECT_TRUE(Has(pre, want)) << want << pre;
    EXPECT_FALSE(Has(pre, "ORIGIN_USER_NAME_1")) << "a new user has no old name";
    for (const char* want : {"USER_OP_RESULT_1=0x0000\n", "UID_1=1028\n", "EXPIRE_STATE_1=unchanged\n", "RESULT=0\n"})
        EXPECT_TRUE(Has(post, want)) << want << post;
    EXPECT_EQ(daemon.WaitFor(1), std::vector<int>{47});

    // The next new user goes past the one just made.
    Batch next({{nullptr, "dave"}});
    ASSERT_EQ(next.Run(), 0);
    EXPECT_EQ(next.users[0]->uid, 1029);
}

TEST_F(UserSet, ItemsSucceedOrFailEachByItself)
{
    const std::string adminLine = LineOf(SZF_PASSWD, "admin");
    // Items run in order and old names are compared without case, so ALICE repeats the alice that
    // has already succeeded. Bob may come twice because his first item failed: the fifth is
    // refused and the eighth still applies.
    Batch b({
        {"alice", "alice", -1, "new-pw"},  // uid kept
        {"legacy", "legacy"},              // 1022 renewed
        {"ALICE", "alicia"},               // the same old name again
        {"nosuch", "nosuch"},
        {"Bob", "LEGACY"},                 // onto another user
        {"admin", "boss"},                 // the protected account
        {"hidden", "h:x"},
        {"Bob", "Bob", 3000},              // a uid given is written
    });
    // One failed item is enough to make the whole call return -1, although three of the eight
    // succeeded and were written.
    EXPECT_EQ(b.Run(), -1);
    EXPECT_EQ(b.codes, (std::vector<int>{0, 0, ERR_BAD_PARAMETERS, ERR_USER_NOT_FOUND, ERR_USER_EXISTS,
                                         ERR_USER_PROTECTED_UID, ERR_USER_INVALID_NAME, 0}));
    EXPECT_EQ(Field(LineOf(SZF_PASSWD, "Bob"), 2), "3000");
    EXPECT_TRUE(SyslogContains("Duplicated key:[ALICE]"));
    EXPECT_EQ(Field(LineOf(SZF_PASSWD, "alice"), 2), "1026");
    // The index stands at 1027, so the renewal takes 1028 but leaves the index where it is, as the
    // check below shows.
    EXPECT_EQ(Field(LineOf(SZF_PASSWD, "legacy"), 2), "1028");
    EXPECT_EQ(LineOf(SZF_PASSWD, "alicia"), "");
    // The whole line is compared, so a refused rename may not touch the uid, home or shell either.
    EXPECT_EQ(LineOf(SZF_PASSWD, "admin"), adminLine);
    EXPECT_EQ(ReadFile(SZF_KIVOUSER).substr(0, 23), "#$_@UID__INDEX@_$1027$\n") << "renewals do not advance it";
    const std::string post = Post();
    // The plug-ins see the item codes in hexadecimal, numbered from 1, and failed items are listed
    // too. ORIGIN_USER_NAME_5 is the old name of the refused rename.
    for (const char* want : {"USER_OP_RESULT_1=0x0000\n", "USER_OP_RESULT_3=0x0D00\n", "ORIGIN_USER_NAME_5=Bob\n",
                             "USER_OP_RESULT_6=0xB800\n", "UID_2=1028\n", "RESULT=-1\n"})
        EXPECT_TRUE(Has(post, want)) << want << post;

    // The protected account may change the case of its name.
    Batch recase({{"admin", "Admin"}});
    EXPECT_EQ(recase.Run(), 0) << std::hex << recase.err;
    EXPECT_EQ(Field(LineOf(SZF_PASSWD, "Admin"), 2), "1024");
}

// Every uid of the range but two is taken: the new users past them fail with
// the no-free-uid code, which is also the batch's, until an update gives a
// uid back.
TEST_F(UserSet, NewUsersPastTheUidRangeFailWithTheNoFreeUidCode)
{
    {
        PKIVOUSERDB db = KIVOUserDBOpen();
        ASSERT_NE(db, nullptr);
        for (unsigned u = 1024; u <= 5120; ++u) {
            char key[32];
            // Uid keys are 16 digits padded with zeros, 1024 becoming 0000000000001024. The length
            // of 17 passed below includes the terminator.
            std::snprintf(key, sizeof key, "%016u", u);
            void* p = nullptr;
            size_t cb = 0;
            // Entries that exist are left alone, because overwriting them would cut real users off
            // from their uids. Bob's 1027 is needed again at the end of this test.
            const bool taken = KVLIBCBdbGet(db->pPWDUID, key, 17, &p, &cb) == 0;
            KVLIBCBdbFree(p);
            if (!taken && u != 5000 && u != 5001) {
                ASSERT_EQ(KVLIBCBdbSet(db->pPWDUID, key, 17, "X", 2), 0);
            }
        }
        KIVOUserDBClose(db);
    }
    // The two gaps go to n1 and n2 in order. Bob is refused for his name and not for want of a
    // uid, so his code differs from those of his neighbours.
    Batch b({{nullptr, "n1"}, {nullptr, "n2"}, {nullptr, "n3"}, {nullptr, "Bob"}, {nullptr, "n4"}});
    EXPECT_EQ(b.Run(), -1);
    EXPECT_EQ(b.codes, (std::vector<int>{0, 0, ERR_USER_NO_FREE_UID, ERR_USER_EXISTS, ERR_USER_NO_FREE_UID}));
    EXPECT_EQ(b.err, ERR_USER_NO_FREE_UID);
    EXPECT_EQ(Field(LineOf(SZF_PASSWD, "n1"), 2), "5000");
    EXPECT_EQ(Field(LineOf(SZF_PASSWD, "n2"), 2), "5001");
    EXPECT_EQ(LineOf(SZF_PASSWD, "n3"), "");

    // Order decides: n5 is tried while the range is still full, then Bob moves to 6000 and gives
    // up 1027, which n6 can take.
    Batch again({{nullptr, "n5"}, {"Bob", "Bob", 6000}, {nullptr, "n6"}});
    EXPECT_EQ(again.Run(), -1);
    EXPECT_EQ(again.codes, (std::vector<int>{ERR_USER_NO_FREE_UID, 0, 0}));
    EXPECT_EQ(Field(LineOf(SZF_PASSWD, "n6"), 2), "1027") << "Bob's old uid";
}

TEST_F(UserSet, ARenameCarriesTheNameIntoListsFoldersAndTheChrootList)
{
    EnableHomes();
    WriteFile(SZF_SHARE_CONF, "[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n"
                              "[docs]\n\tpath=/volume1/docs\n\tguest ok=no\n\twriteable=no\n"
                              "\twrite list=alice,Bob\n");
    // The entry is spelled unlike the account on purpose: the list has to be matched without
    // regard to case, and the new spelling must replace it.
    WriteFile(SZF_FTP_CHROOT, "ALICE\nBob\n");
    WriteFile(SZF_VPN_CONF, "privilege_enable=\"yes\"\n");
    WriteFile(SZF_VPN_PRIVILEGE, "alice=3\nBob=1\n");
    for (const char* d : {"alice", "Bob"}) {
        MustRun(std::string("mkdir -p " SZF_USER_PREFERENCE_DIR "/") + d);
        MustRun(std::string("mkdir -p " SZ_USER_HOMES_DIR "/") + d);
        // Each note holds its owner's old name, so reading it later shows whose folder arrived
        // where.
        WriteFile(std::string(SZ_USER_HOMES_DIR "/") + d + "/note", d);
    }
    // alice only changes case; Bob's rename fails and must leave him as he was.
    Batch b({{"alice", "Alice"}, {"Bob", "alice"}});
    EXPECT_EQ(b.Run(), -1);
    // By the time Bob's item runs, the first one has already made the user Alice, and a name
    // differing only in case counts as taken.
    EXPECT_EQ(b.codes, (std::vector<int>{0, ERR_USER_EXISTS}));

    EXPECT_EQ(Field(LineOf(SZF_PASSWD, "Alice"), 2), "1026");
    // With homes enabled the stored home follows the new name; the /caller/home in the record is
    // not used.
    EXPECT_EQ(Field(LineOf(SZF_PASSWD, "Alice"), 5), SZ_USER_HOMES_DIR "/Alice");
    EXPECT_EQ(LineOf(SZF_PASSWD, "alice"), "");
    EXPECT_EQ(ReadFile(SZ_USER_HOMES_DIR "/Alice/note"), "alice");
    EXPECT_FALSE(IsDir(SZ_USER_HOMES_DIR "/alice"));
    EXPECT_TRUE(IsDir(SZF_USER_PREFERENCE_DIR "/Alice"));
    EXPECT_FALSE(IsDir(SZF_USER_PREFERENCE_DIR "/alice"));
    EXPECT_FALSE(IsDir(SZF_USER_PREFERENCE_DIR "/Alice/alice")) << "not moved inside itself";
    ShareRec docs = GetShare("docs");
    EXPECT_STREQ(docs->szRWList, "Alice,Bob");
    // The newlines on both sides make this a match of the whole line, so an extra or doubled
    // member would fail it.
    EXPECT_TRUE(Has(ReadFile(SZF_GROUP), "\nadministrators:x:101:admin,Alice\n")) << ReadFile(SZF_GROUP);
    EXPECT_TRUE(Has(ReadFile(SZF_GROUP), "\nstaff:x:65540:Alice,Bob\n"));
    const std::string chroot = ReadFile(SZF_FTP_CHROOT);
    EXPECT_TRUE(Has(chroot, "Alice\n")) << chroot;
    EXPECT_FALSE(Has(chroot, "ALICE")) << chroot;
    EXPECT_TRUE(Has(chroot, "Bob\n")) << chroot;
    const std::string vpn = ReadFile(SZF_VPN_PRIVILEGE);
    EXPECT_TRUE(Has(vpn, "Alice=3")) << vpn;
    EXPECT_TRUE(Has(vpn, "Bob=1")) << vpn;
    EXPECT_FALSE(Has(vpn, "alice=")) << vpn;

    // The failed item: nothing of Bob's moved.
    EXPECT_EQ(ReadFile(SZ_USER_HOMES_DIR "/Bob/note"), "Bob");
    EXPECT_TRUE(IsDir(SZF_USER_PREFERENCE_DIR "/Bob"));
    EXPECT_NE(LineOf(SZF_PASSWD, "Bob"), "");
}

TEST_F(UserSet, AFolderInTheWayIsNotMovedInto)
{
    EnableHomes();
    // Both target folders exist beforehand. A plain mv onto an existing folder would put the
    // source inside it, as carl/alice.
    for (const char* d : {SZ_USER_HOMES_DIR "/alice", SZ_USER_HOMES_DIR "/carl", SZF_USER_PREFERENCE_DIR "/alice",
                          SZF_USER_PREFERENCE_DIR "/carl"})
        MustRun(std::string("mkdir -p ") + d);
    WriteFile(SZ_USER_HOMES_DIR "/alice/note", "a");
    Batch b({{"alice", "carl"}});
    // The account rename itself succeeds. A folder that cannot be moved is only logged and does
    // not become the item's code.
    EXPECT_EQ(b.Run(), 0) << std::hex << b.err;
    EXPECT_FALSE(FileExists(SZ_USER_HOMES_DIR "/carl/alice"));
    EXPECT_FALSE(FileExists(SZF_USER_PREFERENCE_DIR "/carl/alice"));
    EXPECT_EQ(ReadFile(SZ_USER_HOMES_DIR "/alice/note"), "a") << "left where it was";
    EXPECT_TRUE(SyslogContains("cmd failed:/bin/mv " SZ_USER_HOMES_DIR "/alice " SZ_USER_HOMES_DIR "/carl."));
}

TEST_F(UserSet, NewUsersGetTheirHomeFoldersWithoutFollowingLinks)
{
    EnableHomes();
    WriteFile(SZF_VPN_CONF, "privilege_enable=\"no\"\n");
    WriteFile(SZF_VPN_PRIVILEGE, "");
    MustRun("mkdir -p " SZ_USER_HOMES_DIR "/carol /tmp/target");
    // dave's home is a link to a folder outside the homes. Giving the home to him by following it
    // would hand over the target.
    ASSERT_EQ(symlink("/tmp/target", SZ_USER_HOMES_DIR "/dave"), 0);
    Batch b({{nullptr, "carol"}, {nullptr, "dave"}, {nullptr, "erin"}});
    ASSERT_EQ(b.Run(), 0) << std::hex << b.err;
    const struct stat carol = StatOf(SZ_USER_HOMES_DIR "/carol"), erin = StatOf(SZ_USER_HOMES_DIR "/erin");
    // The three users get 1028, 1029 and 1030 in batch order, so erin's folder below belongs to
    // 1030.
    EXPECT_EQ(carol.st_uid, 1028u) << "an existing folder is handed over";
    EXPECT_EQ(carol.st_gid, 100u);
    EXPECT_TRUE(S_ISDIR(erin.st_mode));
    EXPECT_EQ(erin.st_uid, 1030u);
    EXPECT_EQ(StatOf("/tmp/target").st_uid, 0u) << "a planted link gives nothing away";
    EXPECT_TRUE(SyslogContains("chown user home folder failed."));
    const std::string vpn = ReadFile(SZF_VPN_PRIVILEGE);
    // While privileges are off, a new user is listed with the value 0.
    EXPECT_TRUE(Has(vpn, "carol=0") && Has(vpn, "erin=0")) << vpn;

    // While privileges are on, a new user gets no line.
    WriteFile(SZF_VPN_CONF, "privilege_enable=\"yes\"\n");
    Batch more({{nullptr, "fred"}});
    ASSERT_EQ(more.Run(), 0);
    EXPECT_FALSE(Has(ReadFile(SZF_VPN_PRIVILEGE), "fred"));
}

TEST_F(UserSet, TheLastValidAdministratorIsNeverExpired)
{
    SignalRecorder daemon(SZF_CORVD_PID, "/tmp/corvd.signals");
    // Whole days since 1970 less one: the account counts as expired from the moment it is written.
    const long yesterday = std::time(nullptr) / 86400 - 1;
    // alice is the only administrator here, so expiring her would leave none.
    WriteGroupFiles("#$_@GID__INDEX@_$65540$\nusers:x:100:\nadministrators:x:101:alice\nstaff:x:65540:alice,Bob\n");
    std::vector<std::string> before;
    for (const char* f : kAccountFiles)
        before.push_back(ReadFile(f));
    // Bob's item is harmless by itself. He is in the batch to show that the guard refuses all
    // items, not just the one that breaks the rule.
    Batch b({{"Bob", "Bob", -1, nullptr, -1}, {"alice", "alice", -1, nullptr, yesterday}});
    EXPECT_EQ(b.Run(), -1);
    EXPECT_EQ(b.err, ERR_USER_LAST_ADMIN);
    EXPECT_EQ(b.codes, (std::vector<int>{ERR_SYSTEM_CALL, ERR_SYSTEM_CALL})) << "nothing was tried";
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(ReadFile(kAccountFiles[i]), before[i]) << kAccountFiles[i];
    // The first phase runs before the guard refuses, so the plug-ins are also told of the failure
    // in the second phase.
    EXPECT_TRUE(Has(Pre(), "RESULT=0\n"));
    EXPECT_TRUE(Has(Post(), "RESULT=-1\n"));
    EXPECT_EQ(daemon.WaitFor(1), std::vector<int>{47});

    // With a second administrator the first may expire, and her state says so.
    WriteGroupFiles();
    // Without this the membership could still come from the cached groups of the first half, where
    // alice stands alone.
    RemoveGroupCache();
    Batch allowed({{"alice", "alice", -1, nullptr, yesterday}});
    EXPECT_EQ(allowed.Run(), 0) << std::hex << allowed.err;
    EXPECT_TRUE(Has(Post(), "EXPIRE_STATE_1=disabled\n")) << Post();
    EXPECT_EQ(Field(LineOf(SZF_SHADOW, "alice"), 7), std::to_string(yesterday));
    // Lifting the expiry is reported as a change of state, "enabled", whereas a new user's first
    // record reads "unchanged".
    Batch back({{"alice", "alice", -1, nullptr, -1}});
    EXPECT_EQ(back.Run(), 0);
    EXPECT_TRUE(Has(Post(), "EXPIRE_STATE_1=enabled\n")) << Post();

    // Not knowing who the administrators are is no leave to expire anyone.
    RemoveAll(SZF_GROUP);
    RemoveGroupCache();
    Batch unknown({{"alice", "alice", -1, nullptr, yesterday}});
    EXPECT_EQ(unknown.Run(), -1);
    EXPECT_EQ(unknown.err, ERR_USER_LAST_ADMIN);
    EXPECT_EQ(Field(LineOf(SZF_SHADOW, "alice"), 7), "") << "still without an expiry day";
}

TEST_F(UserSet, ABatchWhereEveryItemFailsWritesNothing)
{
    SignalRecorder daemon(SZF_CORVD_PID, "/tmp/corvd.signals");
    std::vector<ino_t> inodes;
    // Equal contents would not reveal a file that was replaced by an identical one; a replacement
    // has a different inode.
    for (const char* f : kAccountFiles)
        inodes.push_back(StatOf(f).st_ino);
    // Three ways to fail: an unknown old name, a rename onto another user, and a new user whose
    // name differs from alice only in case.
    Batch b({{"nosuch", "nosuch"}, {"Bob", "alice"}, {nullptr, "ALICE"}});
    EXPECT_EQ(b.Run(), -1);
    EXPECT_EQ(b.codes, (std::vector<int>{ERR_USER_NOT_FOUND, ERR_USER_EXISTS, ERR_USER_EXISTS}));
    for (size_t i = 0; i < inodes.size(); ++i)
        EXPECT_EQ(StatOf(kAccountFiles[i]).st_ino, inodes[i]) << kAccountFiles[i] << " was written";
    EXPECT_TRUE(Has(Post(), "RESULT=-1\n"));
    EXPECT_EQ(daemon.WaitFor(1), std::vector<int>{47});
}

TEST_F(UserSet, BadArgumentsChangeNothingAndStillSignal)
{
    SignalRecorder daemon(SZF_CORVD_PID, "/tmp/corvd.signals");
    InstallFake(SZF_VPN_RADIUS_SCRIPT, "echo \"$@\" >> /tmp/fake.radiusd.args");
    RemoveAll("/tmp/fake.radiusd.args");
    const std::string passwd = ReadFile(SZF_PASSWD);
    Batch b({{"alice", "alice"}});
    // A valid address that holds a null result, as opposed to a null address; both are refused.
    PKVLIBMRESULT none = nullptr;
    const struct {
        char** olds;
        PKIVOUSER* users;
        int n;
        PKVLIBMRESULT* result;
    } cases[] = {
        {nullptr, b.users.data(), 1, &b.result},
        {b.olds.data(), nullptr, 1, &b.result},
        {b.olds.data(), b.users.data(), 1, nullptr},
        {b.olds.data(), b.users.data(), 1, &none},
        {b.olds.data(), b.users.data(), -1, &b.result},
    };
    for (const auto& c : cases) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOUserSet(c.olds, c.users, c.n, c.result), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    // An empty batch is no error: it returns 0 and still sends the signal.
    EXPECT_EQ(KIVOUserSet(b.olds.data(), b.users.data(), 0, &b.result), 0);
    EXPECT_EQ(KIVOUserSetOne("alice", nullptr, &b.result), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // A record without a name never reaches the cache (and without one at
    // all there is no batch to tell anyone of).
    PKIVOUSER unnamed = b.users[0];
    char empty[] = "";
    char* name = unnamed->szName;
    // The record's own name is put back after the call, because the batch frees the record and
    // must not meet a local array in it.
    unnamed->szName = empty;
    EXPECT_EQ(KIVOUserSetOne("alice", unnamed, &b.result), -1);
    unnamed->szName = name;
    EXPECT_EQ(ReadFile(SZF_PASSWD), passwd);
    // Seven calls reach the follow-ups: five from the table, the empty batch and the record with
    // an empty name. The call with a null record sends nothing.
    EXPECT_EQ(daemon.WaitFor(7), std::vector<int>(7, 47));
    EXPECT_EQ(ReadFakeArgs("radiusd"), std::vector<std::string>(7, "reload")) << "the VPN server reloads each time";
}

TEST_F(UserSet, PasswordsAppearNowhereButInTheirHashes)
{
    // It begins with the first password, so a single search for kCanary finds either of them.
    const std::string second = std::string(kCanary) + "-2";
    Batch create({{nullptr, "carol", -1, kCanary}});
    ASSERT_EQ(create.Run(), 0) << std::hex << create.err;
    Batch rename({{"carol", "caroline", -1, kCanary}});
    ASSERT_EQ(rename.Run(), 0) << std::hex << rename.err;
    Batch change({{"caroline", "caroline", -1, second.c_str()}});
    ASSERT_EQ(change.Run(), 0) << std::hex << change.err;

    for (const std::string& line : SyslogLines())
        EXPECT_FALSE(Has(line, kCanary)) << line;
    EXPECT_FALSE(Has(Pre() + Post(), kCanary));
    std::string found;
    // The qualified name is needed because testing::Test has a Run member, which a lookup from a
    // test body would find first. The -F option searches for the text literally, and -l lists only
    // the names of files containing it.
    kivo::test::Run(std::string("grep -rlF -e '") + kCanary + "' /etc /tmp /usr/kivo /var 2>/dev/null", &found);
    EXPECT_EQ(found, "");
    // No permission bits for group or others: the hashes are readable by the owner alone.
    for (const char* f : {SZF_SHADOW, SZF_SMBPASSWD})
        EXPECT_EQ(StatOf(f).st_mode & 077, 0u) << f;
    // The change without a password keeps the hash it had.
    const std::string hash = Field(LineOf(SZF_SHADOW, "caroline"), 1);
    Batch keep({{"caroline", "caroline"}});
    ASSERT_EQ(keep.Run(), 0) << std::hex << keep.err;
    EXPECT_EQ(Field(LineOf(SZF_SHADOW, "caroline"), 1), hash);
}

TEST_F(UserSet, TheNetworkBackupAccountFollowsItsReservedUser)
{
    const std::string defaults = ReadFile(KVLIB_SZF_KIVOINFO_DEFAULTS);
    WriteFile(KVLIB_SZF_KIVOINFO_DEFAULTS, defaults + "netbkp=\"yes\"\n");
    // The account can only join a group that exists, so an empty smmsp is added to the default
    // groups.
    WriteGroupFiles(DefaultGroupFile() + "smmsp:x:25:\n");
    WriteFile(SZF_RSYNCD_CONF, "uid = root\n");
    RemoveAll(SZF_RSYNCD_SECRETS);
    // Drops the name and its colon; the empty answer for a missing line is returned before substr
    // could run past its end.
    auto secretOf = [](const std::string& name) {
        const std::string line = LineOf(SZF_RSYNCD_SECRETS, name);
        return line.empty() ? line : line.substr(name.size() + 1);
    };
    char crypt[64];
    // Computes the expected scrambled form with the library itself. The stored secret has to begin
    // with it, followed by "|".
    ASSERT_EQ(KIVONetBkpCryptPass("Rs-pw1", crypt, sizeof crypt), 0);

    Batch create({{nullptr, "rsync", -1, "Rs-pw1"}});
    ASSERT_EQ(create.Run(), 0) << std::hex << create.err;
    const std::string secret = secretOf("rsync");
    EXPECT_EQ(secret.substr(0, std::strlen(crypt) + 1), std::string(crypt) + "|") << secret;
    EXPECT_FALSE(Has(secret, "Rs-pw1")) << "the password itself is only ever scrambled";
    EXPECT_TRUE(Has(ReadFile(SZF_GROUP), "\nsmmsp:x:25:rsync\n")) << ReadFile(SZF_GROUP);

    // A change that keeps the password keeps the secret.
    Batch keep({{"rsync", "rsync"}});
    ASSERT_EQ(keep.Run(), 0) << std::hex << keep.err;
    EXPECT_EQ(secretOf("rsync"), secret);

    // Renamed to a name the service does not reserve: the account goes, and
    // the renamed user is no member of the backup group either.
    Batch away({{"rsync", "rsyncer"}});
    ASSERT_EQ(away.Run(), 0) << std::hex << away.err;
    EXPECT_EQ(secretOf("rsync"), "");
    EXPECT_TRUE(Has(ReadFile(SZF_GROUP), "\nsmmsp:x:25:\n")) << ReadFile(SZF_GROUP);
    WriteFile(KVLIB_SZF_KIVOINFO_DEFAULTS, defaults);
}

// Remote and optical mounts, which this machine cannot make, come from a
// mount table bound over the process's own.
TEST_F(UserSet, ARenameUnmountsRemoteMountsBelowTheStoredHome)
{
    // Stands in for the real tool and logs its arguments, one call per line, which shows what
    // would have been unmounted and in which order.
    InstallFake("/usr/kivo/bin/kivomount", "echo \"$@\" >> /tmp/fake.kivomount.args\nexit 0");
    RemoveAll("/tmp/fake.kivomount.args");
    MustRun("mkdir -p " SZ_USER_HOMES_DIR "/alice " SZ_USER_HOMES_DIR "/Bob");
    ProcFileBind mounts("/proc/self/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n"
                                             "//srv/a " SZ_USER_HOMES_DIR "/alice/remote cifs rw 0 0\n"
                                             "/dev/sr0 " SZ_USER_HOMES_DIR "/alice/cd iso9660 ro 0 0\n"
                                             "/dev/sdq1 " SZ_USER_HOMES_DIR "/alice/usb vfat rw 0 0\n"
                                             "//srv/b " SZ_USER_HOMES_DIR "/Bob/remote cifs rw 0 0\n");
    ASSERT_TRUE(mounts.ok());
    // The caller's record names the home it wants: not where the mounts are.
    Batch b({{"alice", "alicia"}, {"Bob", "Bob"}});
    EXPECT_EQ(b.Run(), 0) << std::hex << b.err;
    // Only the cifs and iso9660 mounts below alice's home go, in table order. Her vfat mount
    // stays, and so does Bob's remote one, since his name does not change.
    EXPECT_EQ(ReadFakeArgs("kivomount"), (std::vector<std::string>{"--remove " SZ_USER_HOMES_DIR "/alice/remote",
                                                                   "--remove " SZ_USER_HOMES_DIR "/alice/cd"}));
}

}  // namespace
}  // namespace kivo::test

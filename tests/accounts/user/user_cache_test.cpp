/*
 * Checks the user accounts library from name rules and record parsing up to the cache that is
 * built from the account files. The first tests call the parsing and allocation functions on their
 * own; the fixture-based ones write account files, look users up, and compare the answers, the
 * dumped files, the error codes or the log. What they share is the state on disk: account files
 * are the source, cache files are built from them, and a dump writes the cache back. A test that
 * needs a fresh build therefore writes its sources first and then removes the cache or gives a
 * source a new time. Several run the change in a child process, so that the parent's open cache
 * has to notice it from outside.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "account_state.h"
#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_cxx/user_reads.h"
#include "kivo_domain.h"
#include "kivo_user.h"
#include "kvlib_bdb.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"

namespace kivo::test {
namespace {

// Copies the names out so that tests can compare plain vectors. The enum is checked with EXPECT
// because ASSERT macros need a void function; on a failed enum the list is still freed and
// whatever it holds is returned.
std::vector<std::string> Listed(int mask)
{
    PKVLIBSZLIST p = KVLIBCSzListAlloc(512);
    EXPECT_GE(KIVOUserEnum(&p, mask), 0) << std::hex << KVLIBCErrGet();
    auto v = Items(p);
    KVLIBCSzListFree(p);
    return v;
}

TEST(UserName, RuleAndKind)
{
    // The two lengths on either side of the limit: 64 characters pass, 65 do not.
    const std::string s64(64, 'a'), s65(65, 'a');
    // Spaces, dots and dashes are judged by position: "a.b_c-1 d" passes with all of them inside,
    // while a leading dash, a leading or trailing space, and the bare names "." and ".." fail.
    // Non-ASCII letters pass. Backslash and '@' fail here because they mark domain and LDAP names.
    const struct {
        std::string name;
        int valid;
    } cases[] = {{s64, 1},     {s65, 0},     {"-x", 0},        {" x", 0},  {"x ", 0},     {"a:b", 0},
                 {".", 0},     {"..", 0},    {"a.b_c-1 d", 1}, {"é.ü_9", 1}, {"a\\b", 0},  {"a@b", 0},
                 {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KIVOUserIsValidName(c.name.c_str()), c.valid) << c.name;
    EXPECT_EQ(KIVOUserIsValidName(nullptr), 0);
    // This name holds both separators, and the backslash decides: it is a domain user although
    // "@x" follows.
    EXPECT_EQ(KIVOUserNameKind("CORP\\bob@x"), KIVO_USER_DOMAIN);
    EXPECT_EQ(KIVOUserNameKind("bob@x"), KIVO_USER_LDAP);
    EXPECT_EQ(KIVOUserNameKind("bob"), KIVO_USER_LOCAL);
}

TEST(UserRecord, AllocReusesTheBlockAndRefusesItsOwnStrings)
{
    // One pointer goes through every call below: null makes the first call allocate, and later
    // calls refill the same record. The caller keeps ownership throughout and frees it once at the
    // end.
    PKIVOUSER p = nullptr;
    ASSERT_EQ(KIVOUserAlloc(&p, "alice", "h", 1026, 100, "g", "/home", nullptr, -1, 0, nullptr), 0);
    // The null shell passed above is stored as an empty string, so readers of the record need no
    // null check for it.
    EXPECT_STREQ(p->szShell, "");
    EXPECT_EQ(p->kind, KIVO_USER_LOCAL);
    // The name passed in lies inside the block about to be refilled, so writing the new record
    // could destroy its own source. The call must refuse before it touches anything, which the
    // "alice" check below confirms.
    EXPECT_EQ(KIVOUserAlloc(&p, p->szName, "h", 1, 1, "", "", "", -1, 0, ""), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_STREQ(p->szName, "alice") << "unchanged";
    // Far longer than the first record's strings, so the block has to grow. It also shows that the
    // allocator does not apply the 64-character name rule; an empty name, tried further down, is
    // refused.
    const std::string longName(300, 'n');
    ASSERT_EQ(KIVOUserAlloc(&p, longName.c_str(), "", 1, 1, "", "", "", 5, 1, "m@x"), 0);
    EXPECT_EQ(p->szName, longName);
    EXPECT_GE(p->cbAlloc, static_cast<int>(sizeof(KIVOUSER) + 300));
    EXPECT_EQ(KIVOUserAlloc(&p, "", "", 1, 1, "", "", "", 5, 1, ""), -1);
    KIVOUserFree(p);
}

TEST(UserRecord, UnpackLines)
{
    // A passwd line needs seven fields, so "a:x:12:100:g:/h" with six is a format error. An empty
    // name has an error of its own. The uid must be a whole number that fits: "ab", an empty field
    // and 99999999999, which is beyond 32 bits, all fail, while -1 is accepted.
    const struct {
        const char* line;
        int ret, err, uid;
    } pw[] = {{"a:x:12:100:g:/h:/s", 0, 0, 12},     {"a:x:12:100:g:/h", -1, ERR_BAD_FORMAT, 0},
              {":x:1:1:::", -1, ERR_USER_INVALID_NAME, 0}, {"a:x:ab:1:::", -1, ERR_BAD_FORMAT, 0},
              {"a:x::1:::", -1, ERR_BAD_FORMAT, 0},      {"a:x:99999999999:1:::", -1, ERR_BAD_FORMAT, 0},
              {"D\\a:x:-1:-1:::", 0, 0, -1}};
    for (const auto& c : pw) {
        PKIVOPASSWDREC r = nullptr;
        size_t cb = 0;
        // Clears the code left by the case before, so that a failure that sets no error cannot
        // pass on an old one.
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOUserDBUnpackPasswd(c.line, &r, &cb), c.ret) << c.line;
        if (c.ret == 0)
            EXPECT_EQ(r->uid, c.uid);
        else
            EXPECT_EQ(KVLIBCErrGet(), c.err) << c.line;
        // Runs for failed cases too, where r may still be null; free accepts that.
        free(r);
    }
    // The same record and size are handed to each shadow call below, failed ones included, and
    // freed once after the last.
    PKIVOSHADOWREC s = nullptr;
    size_t cb = 0;
    ASSERT_EQ(KIVOUserDBUnpackShadow("a:h:19000::::::", &s, &cb), 0);
    EXPECT_EQ(s->lastchg, 19000);
    // Empty numeric fields read as -1, meaning not set, except the last one: an empty flag reads
    // as 0.
    EXPECT_EQ(s->min, -1);
    EXPECT_EQ(s->expire, -1);
    EXPECT_EQ(s->flag, 0);
    ASSERT_EQ(KIVOUserDBUnpackShadow("a:h:1:2x:3:4:5:6:7", &s, &cb), 0);
    // Shadow numbers are read more loosely than a passwd uid: "2x" gives 2 from its leading digits
    // instead of a format error.
    EXPECT_EQ(s->min, 2);
    EXPECT_EQ(s->flag, 7);
    // Five fields where a shadow line has nine.
    EXPECT_EQ(KIVOUserDBUnpackShadow("a:h:1:2:3", &s, &cb), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT);
    EXPECT_EQ(KIVOUserDBUnpackShadow(":h:1:2:3:4:5:6:7", &s, &cb), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_USER_INVALID_NAME);
    free(s);
}

TEST_F(AccountsTest, ListingFilter)
{
    // 0, 1000 and 1023 are system accounts; 1022 is listed; the guest while guest support is on.
    EXPECT_EQ(Listed(KIVO_USER_LOCAL), (std::vector<std::string>{"admin", "alice", "Bob", "guest", "legacy"}));
    // The domain mask selects a separate list, so the five local users must not leak into it.
    EXPECT_TRUE(Listed(KIVO_USER_DOMAIN).empty()) << "a stand-alone system";
    EXPECT_EQ(KIVOUserTotalNum(KIVO_USER_LOCAL), 5);
    PKIVOLOCALUSERINFO info = nullptr;
    // The return value is the number of entries in the array, and it has to agree with the total
    // and with the names listed above.
    ASSERT_EQ(KIVOLocalUserInfoEnum(&info), 5);
    EXPECT_STREQ(info->szName, "admin");
    EXPECT_EQ(info->uid, 1024);
    // Takes the address of the pointer so that it can reset it to null, as checked next.
    KIVOLocalUserInfoFree(&info);
    EXPECT_EQ(info, nullptr);
}

TEST_F(AccountsTest, DeleteProtectionAndSharedUid)
{
    auto users = DefaultLocalUsers();
    // Must be written before the open below, since the cache is built from the files. Deleting
    // twin then tests that a record is removed by name and not by uid.
    users.push_back({"twin", 1026, "", "0:", "yes"});  // shares alice's uid
    WriteAccountFiles(users);
    PKIVOUSERDB db = KIVOUserDBOpen();
    ASSERT_NE(db, nullptr);
    // Keys are the names in capitals, the form the cache stores them under. The three refusals
    // share one error code; legacy can be deleted although it is listed beside admin and guest.
    const struct {
        const char* key;
        int ret;
    } cases[] = {{"ADMIN", -1}, {"HIDDEN", -1}, {"GUEST", -1}, {"LEGACY", 0}, {"TWIN", 0}};
    for (const auto& c : cases) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOUserDBDelete(db, c.key), c.ret) << c.key;
        if (c.ret) {
            EXPECT_EQ(KVLIBCErrGet(), ERR_USER_PROTECTED_UID) << c.key;
        }
    }
    EXPECT_EQ(KIVOUserDBDelete(db, "NOSUCH"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_USER_NOT_FOUND);
    // Deleting changes the cache; the dump is what carries it into the account files read below.
    ASSERT_EQ(KIVOUserDBDump(db), 0) << std::hex << KVLIBCErrGet();
    KIVOUserDBClose(db);
    const std::string passwd = ReadFile("/etc/passwd");
    // The leading newline ties the match to the start of a line, so a longer name ending in
    // "alice" cannot satisfy it.
    EXPECT_NE(passwd.find("\nalice:x:1026:"), std::string::npos) << "the other user of the uid stays";
    EXPECT_EQ(passwd.find("twin:"), std::string::npos);
    EXPECT_EQ(passwd.find("legacy:"), std::string::npos);
}

TEST_F(AccountsTest, DumpRoundTripKeepsRecordsAndModes)
{
    // Three different starting modes, to tell a kept mode from a set one: after the dump shadow is
    // still 0640 and passwd still 0644, while smbpasswd goes from 0644 to 0640 and loses its read
    // bit for others.
    chmod("/usr/kivo/etc/private/smbpasswd", 0644);
    chmod("/etc/shadow", 0640);
    chmod("/etc/passwd", 0644);
    // Under this mask a newly created file would get no group or other bits, so the modes expected
    // below appear only if the dump sets them itself.
    const mode_t old = umask(077);
    PKIVOUSERDB db = KIVOUserDBOpen();
    ASSERT_NE(db, nullptr);
    // Taken before the dump: with no change made in the cache, writing it back must give the same
    // bytes.
    const std::string before = ReadFile("/etc/passwd"), shadowBefore = ReadFile("/etc/shadow");
    ASSERT_EQ(KIVOUserDBDump(db), 0) << std::hex << KVLIBCErrGet();
    KIVOUserDBClose(db);
    umask(old);
    EXPECT_EQ(ReadFile("/etc/passwd"), before);
    EXPECT_EQ(ReadFile("/etc/shadow"), shadowBefore);
    // The index line is 22 characters and a newline, hence 23. Its number, 1027, is the current
    // uid.
    EXPECT_EQ(ReadFile("/etc/kivouser.conf").substr(0, 23), "#$_@UID__INDEX@_$1027$\n");
    EXPECT_EQ(ReadFile("/etc/kivoappprivilege.conf"), "ALICE:KIVO.FTP:KIVO.WebDav\n");
    struct stat st;
    ASSERT_EQ(stat("/etc/passwd", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "readable by every lookup under any umask";
    ASSERT_EQ(stat("/etc/shadow", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(stat("/usr/kivo/etc/private/smbpasswd", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // pwck also complains about primary groups and home directories that do not exist, so both are
    // created first. Otherwise its exit status would say nothing about the dumped files.
    WriteFile("/etc/group", "root:x:0:\nusers:x:100:\n");
    kivo::test::Run("for u in root sysd legacy hidden admin guest alice Bob; do mkdir -p /var/services/homes/$u; done");
    std::string out;
    EXPECT_EQ(kivo::test::Run("pwck -r /etc/passwd /etc/shadow 2>&1", &out) , 0) << out;
    // The dump recorded its files' times: the next open does not rebuild.
    ClearSyslog();
    PKIVOUSER u = nullptr;
    ASSERT_EQ(KIVOUserGet("bob", &u), 0);
    KIVOUserFree(u);
    EXPECT_FALSE(SyslogContains("so rebuild db"));
}

TEST_F(AccountsTest, AFailedDumpLeavesNoChangeInTheCache)
{
    ASSERT_EQ(kivo::test::Run("chattr +i /etc"), 0);  // no temporary file can be made
    PKVLIBSZLIST l = KVLIBCSzListAlloc(512);
    KVLIBCSzListPush(&l, "KIVO.Rsync");
    // The result and the error code are saved at once, because the cleanup calls that follow could
    // overwrite the code.
    const int r = KVLIBUserPrivilegeSetOne("alice", l);
    const int err = KVLIBCErrGet();
    KVLIBCSzListFree(l);
    // Undone before any check runs, so that a failing expectation cannot leave /etc immutable for
    // later tests.
    kivo::test::Run("chattr -i /etc");
    EXPECT_EQ(r, -1);
    EXPECT_EQ(err, ERR_OPEN_FAILED);
    EXPECT_EQ(ReadFile("/etc/kivoappprivilege.conf"), "ALICE:KIVO.FTP:KIVO.WebDav\n");
    // The next reader rebuilds from the files rather than trust the cache.
    PKVLIBSZLIST p = KIVOUserPrivilegeGet("alice");
    // The new list was meant for the cache, yet the answer is the file's old pair and not
    // KIVO.Rsync: the failed change is not visible to readers.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Items(p), (std::vector<std::string>{"KIVO.FTP", "KIVO.WebDav"}));
    KVLIBCSzListFree(p);
}

TEST_F(AccountsTest, CurrencyTest)
{
    PKIVOUSER u = nullptr;
    ASSERT_EQ(KIVOUserGet("alice", &u), 0);
    KIVOUserFree(u);
    u = nullptr;
    // The SMB password file alone does not make the cache stale.
    WriteFile("/usr/kivo/etc/private/smbpasswd", "", 0600);
    // Room for 32 hex digits and the terminator.
    char lm[33], nt[33];
    EXPECT_EQ(KIVOUserGetSmbHash("alice", lm, 33, nt, 33), 0);
    // The password file is empty by now, so this hash can only have come from the cache.
    EXPECT_EQ(std::string(lm), std::string(32, 'A'));
    // A changed passwd file does.
    auto users = DefaultLocalUsers();
    // Entry 6 of the default users is alice; the lookup below depends on that position.
    users[6].gecos = "Changed";
    WriteAccountFiles(users);
    // Five seconds ahead, so that the time differs from the one the cache recorded even when both
    // writes fall within the same second.
    struct timeval tv[2] = {{time(nullptr) + 5, 0}, {time(nullptr) + 5, 0}};
    utimes("/etc/passwd", tv);
    u = nullptr;
    ASSERT_EQ(KIVOUserGet("alice", &u), 0);
    EXPECT_STREQ(u->szGecos, "Changed");
    KIVOUserFree(u);
    u = nullptr;
    // A cache file too small to be a finished build is rebuilt.
    ASSERT_EQ(truncate("/tmp/.db.user.misc.2661", 8191), 0);
    ClearSyslog();
    ASSERT_EQ(KIVOUserGet("alice", &u), 0);
    KIVOUserFree(u);
    u = nullptr;
    struct stat small;
    ASSERT_EQ(stat("/tmp/.db.user.misc.2661", &small), 0);
    // The file was cut to 8191 bytes, so a larger size shows that it was built anew and not merely
    // accepted.
    EXPECT_GT(small.st_size, 8191) << "rebuilt whole";
    // One not owned by root, or writable by others, is never trusted.
    chmod("/tmp/.db.user.name.2661", 0666);
    ClearSyslog();
    ASSERT_EQ(KIVOUserGet("alice", &u), 0);
    KIVOUserFree(u);
    EXPECT_TRUE(SyslogContains("is not a private cache file, rebuild it."));
    struct stat st;
    ASSERT_EQ(stat("/tmp/.db.user.name.2661", &st), 0);
    // The rebuilt file is private again: the 0666 set above is not carried over.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A failed lookup gives a marker text instead of an empty string, so that it cannot be mistaken
// for a user without a gecos. The text is copied before the record is freed.
std::string Gecos(const char* szName)
{
    PKIVOUSER u = nullptr;
    if (KIVOUserGet(szName, &u) != 0)
        return "(lookup failed)";
    std::string g = u->szGecos ? u->szGecos : "";
    KIVOUserFree(u);
    return g;
}

// /etc/passwd with alice's gecos "Changed".
std::string ChangedPasswd()
{
    // The head is 18 characters with its newline, so the gecos starts 18 past the match and runs
    // to the next colon; just that span is replaced. If alice's line is missing the text comes
    // back unchanged, and the caller's check for "Changed" then fails.
    std::string text = ReadFile("/etc/passwd");
    const std::string head = "\nalice:x:1026:100:";
    const size_t at = text.find(head);
    if (at == std::string::npos)
        return text;
    const size_t from = at + head.size();
    return text.replace(from, text.find(':', from) - from, "Changed");
}

// The changed passwd written at path and renamed to /etc/passwd, after
// aside() has done what it does with the old one.
int RenamedOverPasswd(const std::string& path, int (*aside)())
{
    // The order matters: the new text is made from /etc/passwd, which aside() may move away. A
    // failing aside() gives 1 and skips the rename.
    WriteFile(path, ChangedPasswd());
    return aside() == 0 ? rename(path.c_str(), "/etc/passwd") : 1;
}

// A process's readers keep their cache open between lookups, so what another
// process changes, in the account files or in the cache itself, has to reach
// the next lookup all the same, even within the same clock tick, however the
// file is changed: in place, by a rename over it, or moved aside for another.
TEST_F(AccountsTest, AKeptReaderCacheSeesEveryChangeOfAnotherProcess)
{
    const struct {
        const char* what;
        std::function<int()> change;
    } cases[] = {
        {"passwd written in place, nothing else",
         [] {
             // Opening with "r+" keeps the same file and inode. The flush puts the buffered text
             // in the file before the size is set, and the truncation drops the tail of the old
             // text when the new one is shorter.
             const std::string text = ChangedPasswd();
             FILE* f = fopen("/etc/passwd", "r+");
             const bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size() && fflush(f) == 0 &&
                             ftruncate(fileno(f), static_cast<off_t>(text.size())) == 0;
             // The close comes before the test of ok, so the file is closed even when a write
             // failed, and an error at the close counts as well.
             return f && fclose(f) == 0 && ok ? 0 : 1;
         }},
        {"passwd replaced by a rename, the old one linked as a backup",
         [] { return RenamedOverPasswd("/etc/passwd+", [] { return link("/etc/passwd", "/etc/passwd-"); }); }},
        {"passwd moved aside and another renamed into its place",
         [] {
             return RenamedOverPasswd("/etc/passwd.new", [] { return rename("/etc/passwd", "/etc/passwd.old"); });
         }},
        {"passwd rewritten",
         [] {
             auto users = DefaultLocalUsers();
             users[6].gecos = "Changed";
             WriteAccountFiles(users);
             struct timeval tv[2] = {{time(nullptr) + 5, 0}, {time(nullptr) + 5, 0}};
             return utimes("/etc/passwd", tv);
         }},
        {"cache rebuilt",
         [] {
             auto users = DefaultLocalUsers();
             users[6].gecos = "Changed";
             WriteAccountFiles(users);
             // Here the child builds the new cache itself, so the parent meets finished cache
             // files that have been replaced under its open handles.
             return KIVOUserDBRebuild();
         }},
        {"cache written in place",
         [] {
             PKIVOUSERDB db = KIVOUserDBOpen();
             PKIVOUSER u = nullptr;
             char* line = nullptr;
             size_t cb = 0;
             // Starts as a failure, so that an open or a lookup that does not succeed is reported
             // without a branch of its own.
             int r = 1;
             if (db && KIVOUserDBGet(db, "ALICE", &u) == 0) {
                 // The record borrows a local array just long enough to be packed. Its own string
                 // is put back before the record is freed, so the free never meets a pointer to
                 // the stack.
                 char* const stored = u->szGecos;
                 char changed[] = "Changed";
                 u->szGecos = changed;
                 const int n = KIVOUserDBPack(u, &line, &cb);
                 u->szGecos = stored;
                 // The key length 6 counts the terminator: five letters and a zero byte. Another
                 // length would name a different record.
                 r = n > 0 && KVLIBCBdbSet(db->pPWDName, "ALICE", 6, line, static_cast<size_t>(n)) == 0 ? 0 : 1;
             }
             // Stamped again with its source's time, the file stays current.
             struct stat st;
             if (r == 0 && (stat("/etc/passwd", &st) != 0 || KVLIBCBdbConfSyncTimeSet(db->pPWDName, st.st_mtime) != 0 ||
                            KVLIBCBdbSync(db->pPWDName) != 0))
                 r = 1;
             std::free(line);
             KIVOUserFree(u);
             KIVOUserDBClose(db);
             return r;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case alters files the next one relies on, so the fixture is laid out afresh for
        // every round.
        SetUp();
        // Sources older than the change, so that a change in place alone
        // gives them a new time for the cache to be built again from.
        const time_t old = time(nullptr) - 10;
        struct timeval tv[2] = {{old, 0}, {old, 0}};
        for (const char* source : {"/etc/passwd", "/etc/shadow", "/etc/kivouser.conf", "/etc/kivoappprivilege.conf"})
            ASSERT_EQ(utimes(source, tv), 0) << source;
        // A cache is kept once its files are older than the clock's tick.
        usleep(50 * 1000);
        // Both lookups must still give the old text; otherwise finding "Changed" afterwards would
        // prove nothing.
        ASSERT_NE(Gecos("alice"), "Changed");
        ASSERT_NE(Gecos("alice"), "Changed");
        // Run in a child, so the change does not pass through this process's own open cache.
        ASSERT_EQ(InChild(c.change), 0);
        EXPECT_EQ(Gecos("alice"), "Changed");
    }
}

TEST_F(AccountsTest, AReaderCacheIsOpenedOncePerProcessWhileNothingChanges)
{
    ASSERT_EQ(Gecos("alice"), Gecos("alice"));
    // Kept only once its files are older than the clock's tick.
    usleep(50 * 1000);
    Gecos("alice");
    // The descriptor numbers are compared and not just their count, so a close and reopen under
    // another number shows as well as a leak.
    const std::vector<int> kept = UserCacheNameFds();
    ASSERT_EQ(kept.size(), 1u);
    for (int i = 0; i < 20; ++i)
        Gecos("alice");
    EXPECT_EQ(UserCacheNameFds(), kept);
    // A child does not read through its parent's handles, and leaves them usable.
    EXPECT_EQ(InChild([] { return Gecos("alice") == Gecos("alice") ? 0 : 1; }), 0);
    EXPECT_NE(Gecos("alice"), "(lookup failed)");
    EXPECT_EQ(UserCacheNameFds(), kept);
}

// A loop's reads take the lock and the cache once: a change made meanwhile
// shows from the first read after the loop, and the reads inside, a nested
// loop's too, answer from the cache the loop began with.
TEST_F(AccountsTest, ALoopOfReadsUsesTheCacheItBeganWith)
{
    const std::string before = Gecos("alice");
    ASSERT_NE(before, "Changed");
    auto change = [] {
        auto users = DefaultLocalUsers();
        users[6].gecos = "Changed";
        WriteAccountFiles(users);
        struct timeval tv[2] = {{time(nullptr) + 5, 0}, {time(nullptr) + 5, 0}};
        return utimes("/etc/passwd", tv);
    };
    {
        // The read scope lasts until the end of this block; its destructor is what lets the final
        // lookup see the change.
        kivo::user::UserReads reads;
        // True means that this object took the lock and the cache itself. The nested one below is
        // false, which is no error: it has nothing of its own to hold.
        ASSERT_TRUE(reads);
        EXPECT_EQ(Gecos("alice"), before);
        ASSERT_EQ(InChild(change), 0);
        EXPECT_EQ(Gecos("alice"), before);
        {
            kivo::user::UserReads inner;
            EXPECT_FALSE(inner) << "the outer loop serves";
            EXPECT_EQ(Gecos("alice"), before);
        }
        // The inner object is gone by now, and its end must not have released what the outer one
        // holds.
        EXPECT_EQ(Gecos("alice"), before);
        PKVLIBSZLIST ids = KIVOUserPrivilegeGet("alice");
        EXPECT_NE(ids, nullptr);
        KVLIBCSzListFree(ids);
    }
    EXPECT_EQ(Gecos("alice"), "Changed");
}

TEST_F(AccountsTest, UidIndexLineGivesTheCurrentUid)
{
    // The added uid 3000 is the highest in use, so it marks the fallback. A line giving 2000 is
    // taken as it stands, although 3000 is in use.
    auto users = DefaultLocalUsers();
    users.push_back({"later", 3000});
    const struct {
        const char* line;
        int32_t want;
    } cases[] = {{"#$_@UID__INDEX@_$2000$", 2000},
                 {"#$_@UID__INDEX@_$6000$", 3000},  // out of range: the highest uid in use
                 {"#$_@UID__INDEX@_$2000", 3000},   // not closed
                 {"# no index line", 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteAccountFiles(users);
        WriteFile(SZF_KIVOUSER, std::string(c.line) + "\nalice:3:alice@example.com\n");
        // Makes the open below build from the line just written; a cache left by the previous case
        // could answer with that case's number.
        RemoveUserCache();
        PKIVOUSERDB db = KIVOUserDBOpen();
        ASSERT_NE(db, nullptr);
        void* p = nullptr;
        size_t cb = 0;
        ASSERT_EQ(KVLIBCBdbGet(db->pPWDUID, SZK_USERDB_CURRENT_UID, 12, &p, &cb), 0);
        ASSERT_EQ(cb, 4u);
        int32_t v;
        // The value is stored as four raw bytes. They are copied out before the block is freed,
        // which also avoids assuming any alignment.
        std::memcpy(&v, p, 4);
        KVLIBCBdbFree(p);
        EXPECT_EQ(v, c.want);
        KIVOUserDBClose(db);
    }
}

TEST_F(AccountsTest, ListFailureGoesToTheEventLogAndTheBuildGoesOn)
{
    // One event is expected for each list that is needed and missing: with samba on and LDAP bound
    // but neither list present that makes two, with the domain list present one, with both present
    // none. With samba off the missing lists are not reported.
    const struct {
        const char* info;
        bool domainList, ldapList;
        size_t calls;
    } cases[] = {{"runsamba=\"yes\"\n", false, false, 1},
                 {"runsamba=\"yes\"\nldapbinded=\"yes\"\n", true, false, 1},
                 {"runsamba=\"yes\"\nldapbinded=\"yes\"\n", false, false, 2},
                 {"runsamba=\"yes\"\nldapbinded=\"yes\"\n", true, true, 0},
                 {"runsamba=\"no\"\n", false, false, 0}};
    WriteFile(SZF_SMB_CONF, "[global]\n\tsecurity=domain\n\tworkgroup=CORP\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.info) + (c.domainList ? " domain list" : "") + (c.ldapList ? " ldap list" : ""));
        WriteFile("/etc/kivoinfo.conf", c.info);
        // Both lists are removed first, so that a file from the case before cannot hide a failure
        // expected in this one.
        RemoveAll(SZF_DOMAIN_USER);
        RemoveAll(SZF_LDAP_USER);
        if (c.domainList)
            WriteFile(SZF_DOMAIN_USER, "CORP\\carol:1\n");
        if (c.ldapList)
            WriteFile(SZF_LDAP_USER, "dan@corp.example:1\n");
        // The calls recorded by the fake tool add up, so they are cleared for each case before its
        // build.
        RemoveAll("/tmp/fake.kivologset1.args");
        RemoveUserCache();
        PKIVOUSER u = nullptr;
        ASSERT_EQ(KIVOUserGet("alice", &u), 0) << "local accounts stay usable";
        KIVOUserFree(u);
        const auto calls = ReadFakeArgs("kivologset1");
        EXPECT_EQ(calls.size(), c.calls);
        for (const std::string& a : calls)
            EXPECT_EQ(a, "sys err 0x1180050A");
    }
}

// A build reads the account files one by one while a writer may replace
// them: what it read, not what lies there as it ends, sets its time.
TEST_F(AccountsTest, AFileReplacedDuringABuildIsReadAgain)
{
    // The failed directory list's event record runs between the reads of
    // passwd and shadow: there a writer puts zed into both files.
    WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\nldapbinded=\"yes\"\n");
    // The marker file lets the change happen once, so a repeated build does not add zed again.
    // Each copy is completed and dated five seconds ahead before mv puts it in place, so a reader
    // finds a whole file, with a time other than the one already read. The first build thus has
    // passwd without zed but can meet shadow with it.
    InstallFake("/usr/kivo/bin/kivologset1",
                "[ -e /tmp/zed.done ] && exit 0; : > /tmp/zed.done\n"
                "for f in passwd shadow; do cp -p /etc/$f /etc/$f.zed; done\n"
                "echo 'zed:x:1100:100::/var/services/homes/zed:/bin/sh' >> /etc/passwd.zed\n"
                "echo 'zed:*:19000:0:99999:7:::' >> /etc/shadow.zed\n"
                "for f in passwd shadow; do touch -d @$(($(date +%s) + 5)) /etc/$f.zed; mv /etc/$f.zed /etc/$f; done");
    // A marker left from an earlier run would make the fake exit at once and change nothing.
    RemoveAll("/tmp/zed.done");
    PKIVOUSER u = nullptr;
    ASSERT_EQ(KIVOUserGet("alice", &u), 0);
    KIVOUserFree(u);
    ASSERT_NE(ReadFile("/etc/passwd").find("\nzed:"), std::string::npos) << "the writer did not run";
    u = nullptr;
    // The first build read passwd before zed was in it, so zed can be found only if the replaced
    // file was noticed and read again.
    EXPECT_EQ(KIVOUserGet("zed", &u), 0) << "a build of the replaced files passed for current";
    KIVOUserFree(u);
}

TEST_F(AccountsTest, ValidUserList)
{
    // "ALICE" and "alice" are one user and appear once, and "bob" comes back in its stored
    // spelling, "Bob". The names nobody and ghost are left out without failing the call.
    char a[] = "ALICE", b[] = "alice", c[] = "nobody", d[] = "ghost", e[] = "bob";
    char* names[] = {a, b, c, d, e, nullptr};
    char* out = nullptr;
    size_t cb = 0;
    ASSERT_EQ(KIVOUserGetValidUserList(names, &out, &cb), 0);
    EXPECT_STREQ(out, "alice,Bob");
    char g[] = "@users";
    // One group entry fails the whole call, even after a valid name. The buffer from the first
    // call is passed in again and remains the caller's to free.
    char* withGroup[] = {a, g, nullptr};
    EXPECT_EQ(KIVOUserGetValidUserList(withGroup, &out, &cb), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT);
    free(out);
}

TEST_F(AccountsTest, Privileges)
{
    PKVLIBSZLIST p = KIVOUserPrivilegeGet("Bob");
    EXPECT_EQ(Items(p), (std::vector<std::string>{"KIVO.FTP", "KIVO.KDK.App.FileDeck3.Instance", "KIVO.Rsync",
                                                  "KIVO.WebDav"}));
    KVLIBCSzListFree(p);
    // A user without a privilege entry gives null, not an empty list.
    EXPECT_EQ(KIVOUserPrivilegeGet("Admin"), nullptr);
    p = KIVOUserAppPrivilegeListGet(0x3F);
    EXPECT_EQ(Items(p).size(), 5u);
    KVLIBCSzListFree(p);

    // Two equal ids, an id holding ':', and a domain user on a member whose
    // workgroup is written in small letters.
    WriteFile(SZF_SMB_CONF, "[global]\n\tsecurity=domain\n\tworkgroup=corp\n");
    WriteFile(SZF_DOMAIN_USER, "CORP\\carol:1\nOTHER\\dave:1\n");
    WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
    RemoveUserCache();
    // Pushed out of order and with a repeat, to show what is stored: the ids are written sorted,
    // both copies of A are kept, and the colon in "X:Y" is written as ";," because a bare colon
    // separates ids. The line becomes "A:A:X;,Y".
    PKVLIBSZLIST l = KVLIBCSzListAlloc(512);
    KVLIBCSzListPush(&l, "X:Y");
    KVLIBCSzListPush(&l, "A");
    KVLIBCSzListPush(&l, "A");
    ASSERT_EQ(KVLIBUserPrivilegeSetOne("Bob", l), 0) << std::hex << KVLIBCErrGet();
    ASSERT_EQ(KVLIBUserPrivilegeSetOne("CORP\\carol", l), 0);
    // Success does not mean that something was stored: dave's domain is not the workgroup, and
    // neither he nor guest gets a line in the file.
    ASSERT_EQ(KVLIBUserPrivilegeSetOne("OTHER\\dave", l), 0);
    EXPECT_EQ(KVLIBUserPrivilegeSetOne("guest", l), 0);
    KVLIBCSzListFree(l);
    const std::string file = ReadFile("/etc/kivoappprivilege.conf");
    EXPECT_NE(file.find("BOB:A:A:X;,Y\n"), std::string::npos) << file;
    EXPECT_NE(file.find("CORP\\CAROL:A:A:X;,Y\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("DAVE"), std::string::npos);
    EXPECT_EQ(file.find("GUEST"), std::string::npos);
    // Without the cache the next read has to parse the file, which tests the unescaping and not
    // just the stored list.
    RemoveUserCache();
    p = KIVOUserPrivilegeGet("bob");
    EXPECT_EQ(Items(p), (std::vector<std::string>{"A", "A", "X:Y"})) << "read back unescaped";
    KVLIBCSzListFree(p);
    // An unknown user counts as success too, and the log message is the only trace.
    EXPECT_EQ(KVLIBUserPrivilegeSetOne("ghost", nullptr), 0);
    EXPECT_TRUE(SyslogContains("User ghost is not exist."));
}

// A field that decodes to nothing (";" alone, or ';' before anything but ','
// and ';') is no id: kept as one, the dump would write it as an empty list and
// the next build would read back another privilege.
TEST_F(AccountsTest, PrivilegeFieldsThatDecodeToNothingSurviveADumpAndRebuild)
{
    // In the second line the fields are ";x", "KIVO.FTP", an empty one and ";", of which just
    // KIVO.FTP is an id. In the third ";," stands for a colon and ";;" for a semicolon, so both
    // are real ids and are written back escaped.
    const struct {
        const char* line;
        std::vector<std::string> ids;
        const char* dumped;
    } cases[] = {
        {"ALICE:;", {}, "ALICE:\n"},
        {"ALICE:;x:KIVO.FTP::;", {"KIVO.FTP"}, "ALICE:KIVO.FTP\n"},
        {"ALICE:;,:;;", {":", ";"}, "ALICE:;,:;;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile("/etc/kivoappprivilege.conf", std::string(c.line) + "\n");
        RemoveUserCache();
        PKVLIBSZLIST p = KIVOUserPrivilegeGet("alice");
        // Even with no ids left alice keeps her entry, so the first case expects an empty list and
        // not null.
        ASSERT_NE(p, nullptr) << std::hex << KVLIBCErrGet();
        EXPECT_EQ(Items(p), c.ids) << "as built from the file";
        KVLIBCSzListFree(p);

        PKIVOUSERDB db = KIVOUserDBOpen();
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(KIVOUserDBDump(db), 0) << std::hex << KVLIBCErrGet();
        KIVOUserDBClose(db);
        EXPECT_EQ(ReadFile("/etc/kivoappprivilege.conf"), c.dumped);
        // Drops the cache a second time, so that this answer comes from the dumped line and not
        // from the list the dump was made of.
        RemoveUserCache();
        p = KIVOUserPrivilegeGet("alice");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Items(p), c.ids) << "as built again from the dump";
        KVLIBCSzListFree(p);
    }
}

}  // namespace
}  // namespace kivo::test

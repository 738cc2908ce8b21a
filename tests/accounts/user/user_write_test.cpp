/*
 * Drives the writing side of the user database: password hashes, new and changed records, renames,
 * refused writes and the choice of a free uid. A typical test builds a Record, passes it to
 * Cache::Set, dumps the cache and then compares the lines of the passwd, shadow, SMB and mail
 * files. Tests that look a user up again through the public calls close the cache first. Loops
 * that need an untouched start for each case call SetUp again before they open a cache.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "account_state.h"
#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"

namespace kivo::test {
namespace {

// The LM and NT hashes of the word "password", as 32 upper-case hex digits each. Several tests
// below use that word so that they can compare with these.
constexpr const char* kPasswordLM = "E5991052A854EFB93B16FA52F622F879";
constexpr const char* kPasswordNT = "88710D362516B0F75D6E48043025A8D9";

// The line of a user in one of the account files, "" when there is none.
std::string LineOf(const std::string& path, const std::string& name)
{
    // The added line break lets the first line match like any other, and searching for break, name
    // and colon keeps "Ann" from matching inside "Joann:". Without a final line break the length
    // becomes huge and substr stops at the end of the text. The case of the name counts.
    const std::string file = "\n" + ReadFile(path);
    const size_t at = file.find("\n" + name + ":");
    return at == std::string::npos ? "" : file.substr(at + 1, file.find('\n', at + 1) - at - 1);
}

// MD5-crypt by another program: mkpasswd takes only eight-character salts,
// openssl any (the password on standard input, both).
std::string Md5Crypt(const std::string& password, const std::string& salt)
{
    // The password stands between single quotes in a shell command, so it must not contain one
    // itself.
    if (salt.size() == 8)
        return RunText("printf '%s' '" + password + "' | mkpasswd -m md5crypt -S " + salt + " -s");
    return RunText("printf '%s\\n' '" + password + "' | openssl passwd -1 -salt " + salt + " -stdin");
}

std::string Today()
{
    // The shadow file counts days since the epoch in UTC: 1711929599 / 86400 gives 19813.
    return std::to_string(std::time(nullptr) / 86400);
}

// A record as a user set hands it to the write.
struct Record {
    PKIVOUSER p = nullptr;
    explicit Record(const char* name, const char* passwd = "pw", int uid = 2000, const char* gecos = "",
                    const char* mail = "", int expire = -1, int noChange = 0)
    {
        EXPECT_EQ(KIVOUserAlloc(&p, name, passwd ? passwd : "", uid, 100, gecos, "", "", expire, noChange, mail), 0);
        // A null password means that none was given, which a write treats differently from the
        // empty password. The record is therefore allocated with "" and the pointer cleared
        // afterwards.
        if (!passwd)
            p->szPasswd = nullptr;
    }
    ~Record() { KIVOUserFree(p); }
};

// The cache open for a test, dumped to the account files on demand.
struct Cache {
    PKIVOUSERDB db = KIVOUserDBOpen();
    ~Cache() { KIVOUserDBClose(db); }
    // A null oldName asks for a new user, any other value for an update or rename of that entry.
    // Cache keys are upper-case names, passed with their length and without the terminator, so the
    // name has to fit into KIVO_USER_KEY_MAX.
    int Set(const char* oldName, PKIVOUSER u)
    {
        char key[KIVO_USER_KEY_MAX] = {};
        int n = 0;
        if (oldName) {
            for (const char* c = oldName; *c; ++c)
                key[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        }
        // Cleared first, so that an error code read after the call cannot be left over from an
        // earlier one.
        KVLIBCErrSet(0, nullptr, 0);
        return KIVOUserDBSet(db, oldName ? key : nullptr, n, u);
    }
    // A fatal assertion here returns from Dump alone; the calling test carries on and is still
    // marked as failed.
    void Dump() { ASSERT_EQ(KIVOUserDBDump(db), 0) << std::hex << KVLIBCErrGet(); }
    // Other lookups open the cache themselves: this handle's writes go first.
    void Close()
    {
        KIVOUserDBClose(db);
        // Keeps the destructor from closing the same handle a second time.
        db = nullptr;
    }
};

// The LAN Manager hash needs the device's code page.
class UserWrite : public AccountsTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the code page line is appended to the configuration it
        // leaves behind.
        AccountsTest::SetUp();
        WriteFile("/etc/kivoinfo.conf", ReadFile("/etc/kivoinfo.conf") + "codepage=\"enu\"\n");
    }
};

TEST_F(UserWrite, HashesAndSalts)
{
    // Room for 32 hex digits and the terminator.
    char lm[33], nt[33];
    ASSERT_EQ(USERILMHashHex("password", lm), 0);
    ASSERT_EQ(USERINTHashHex("password", nt), 0);
    EXPECT_STREQ(lm, kPasswordLM);
    EXPECT_STREQ(nt, kPasswordNT);
    EXPECT_EQ(USERILMHashHex(nullptr, lm), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    // Digits come first, then upper case, lower case, '.' and '/', 64 characters in all. Larger
    // numbers wrap round, so 64 gives '0' again, and the sign is ignored: -75 counts as 75, which
    // leaves 11 and gives 'B'.
    const struct {
        int n;
        char c;
    } salts[] = {{0, '0'}, {9, '9'}, {10, 'A'}, {35, 'Z'}, {36, 'a'}, {61, 'z'}, {62, '.'}, {63, '/'}, {64, '0'},
                 {-1, '1'}, {-75, 'B'}};
    for (const auto& c : salts)
        EXPECT_EQ(USERISaltChar(c.n), c.c) << c.n;

    // The mark "$1$" may stand anywhere, but the text has to be long enough: the 12 characters of
    // "$1$abcdefghi" are refused, the 13 of "$1$abcdefghij" accepted.
    const struct {
        const char* text;
        int is;
    } md5[] = {{"$1$ab$0123456789012345678901", 1}, {"$1$abcdefghi", 0}, {"$1$abcdefghij", 1},
               {"x$1$abcdefghij", 1},            {"$6$abcdefghijklm", 0}, {"", 0}};
    for (const auto& c : md5)
        EXPECT_EQ(KIVOUserIsPasswdMD5Encrypt(c.text), c.is) << c.text;
    // The answer 0 also means an ordinary "no", so the error code alone tells a null argument
    // apart.
    EXPECT_EQ(KIVOUserIsPasswdMD5Encrypt(nullptr), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(UserWrite, Md5CryptAgreesWithTheSystemTool)
{
    // The stored hash must be what other programs reading the shadow file compute.
    const std::string fresh = SzSDKIWrapMD5Encrypt("secret one", "");
    // The mark "$1$", two salt characters, a "$" and 22 characters of digest: 28 in all.
    ASSERT_EQ(fresh.size(), 3u + 2 + 1 + 22) << fresh;
    EXPECT_EQ(fresh.substr(0, 3), "$1$");
    EXPECT_EQ(fresh[5], '$');
    const std::string salt = fresh.substr(3, 2);
    EXPECT_EQ(Md5Crypt("secret one", salt), fresh);

    const std::string reused = SzSDKIWrapMD5Encrypt("other", fresh.c_str());
    EXPECT_EQ(reused.substr(0, 6), fresh.substr(0, 6)) << "the stored salt is reused";
    EXPECT_EQ(Md5Crypt("other", salt), reused);
    // The second argument may be a bare salt or a whole stored hash; both lines must end up with
    // the salt "saltsalt".
    EXPECT_EQ(SzSDKIWrapMD5Encrypt("x", "saltsalt"), Md5Crypt("x", "saltsalt"));
    EXPECT_EQ(SzSDKIWrapMD5Encrypt("x", "$1$saltsalt$whatever"), Md5Crypt("x", "saltsalt"));

    // Salts are random, not the clock's: many hashes made within one second differ.
    std::vector<std::string> seen;
    // Two salt characters leave room for chance repeats, so more than ten different salts out of
    // forty are enough. A salt taken from the clock's second would give one or two. Sorting is
    // needed because unique removes only neighbouring duplicates.
    for (int i = 0; i < 40; ++i)
        seen.push_back(std::string(SzSDKIWrapMD5Encrypt("same", "")).substr(3, 2));
    std::sort(seen.begin(), seen.end());
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 10);
    EXPECT_EQ(SzSDKIWrapMD5Encrypt(nullptr, ""), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(UserWrite, NewUserRecords)
{
    Cache c;
    ASSERT_NE(c.db, nullptr);
    Record ann("Ann", "password", 2000, "Ann: the first", "ann@example.com");
    ASSERT_EQ(c.Set(nullptr, ann.p), 0) << std::hex << KVLIBCErrGet();
    // The write stores an escaped description and a default home, yet the record must come back
    // with the caller's own values for both. The default shell does stay in it.
    EXPECT_STREQ(ann.p->szGecos, "Ann: the first") << "the caller's description comes back";
    EXPECT_STREQ(ann.p->szHome, "") << "the default home is not left in the record";
    EXPECT_STREQ(ann.p->szShell, "/bin/csh");
    c.Dump();
    // The ':' of the description would split the line into one field too many, so it is stored as
    // ";,".
    EXPECT_EQ(LineOf(SZF_PASSWD, "Ann"), "Ann:x:2000:100:Ann;, the first:/var/services/homes/Ann:/bin/csh");
    const auto sh = ColonFields(LineOf(SZF_SHADOW, "Ann"));
    ASSERT_EQ(sh.size(), 9u);
    EXPECT_EQ(sh[1].size(), 28u);
    EXPECT_EQ(Md5Crypt("password", sh[1].substr(3, 2)), sh[1]);
    EXPECT_EQ(sh[2], Today());
    EXPECT_EQ(sh[3] + ":" + sh[4] + ":" + sh[5] + ":" + sh[6] + ":" + sh[7] + ":" + sh[8], "0:99999:7:::");
    const auto smb = ColonFields(LineOf(SZF_SMBPASSWD, "Ann"));
    ASSERT_EQ(smb.size(), 7u);
    EXPECT_EQ(smb[1], "2000");
    EXPECT_EQ(smb[2], kPasswordLM);
    EXPECT_EQ(smb[3], kPasswordNT);
    EXPECT_EQ(smb[4], "[U          ]");
    // The time of the last change is "LCT-" and eight more characters, hence the length of 12.
    EXPECT_EQ(smb[5].substr(0, 4), "LCT-");
    EXPECT_EQ(smb[5].size(), 12u);
    EXPECT_EQ(LineOf(SZF_KIVOUSER, "Ann"), "Ann:0:ann@example.com");
    c.Close();

    PKIVOUSER back = nullptr;
    ASSERT_EQ(KIVOUserGet("ann", &back), 0) << std::hex << KVLIBCErrGet();
    EXPECT_STREQ(back->szGecos, "Ann: the first") << "':' survives the escape";
    KIVOUserFree(back);
}

TEST_F(UserWrite, ShadowFieldsOfExpiryAndPasswordChange)
{
    // The tail holds the last six shadow fields. An expiry of -1 leaves its field empty, while 0
    // is written out as a real day. A forbidden password change is stored as a minimum age of
    // 100000 days, above the maximum of 99999, and must read back as 1.
    const struct {
        int expire, noChange;
        const char* tail;
        int readNoChange;
    } cases[] = {{-1, 0, "0:99999:7:::", 0}, {0, 0, "0:99999:7::0:", 0}, {19500, 1, "100000:99999:7::19500:", 1}};
    // The first round creates Carl; the later ones update him from the files the round before has
    // dumped.
    bool first = true;
    for (const auto& k : cases) {
        Cache c;
        Record u("Carl", "x", 2001, "", "", k.expire, k.noChange);
        ASSERT_EQ(c.Set(first ? nullptr : "Carl", u.p), 0) << std::hex << KVLIBCErrGet();
        first = false;
        c.Dump();
        const std::string line = LineOf(SZF_SHADOW, "Carl");
        // Only the end is compared, since the hash and the change day in front of it vary from run
        // to run.
        EXPECT_EQ(line.substr(line.size() - std::strlen(k.tail)), k.tail) << line;
        c.Close();
        PKIVOUSER back = nullptr;
        ASSERT_EQ(KIVOUserGet("carl", &back), 0);
        EXPECT_EQ(back->bNoChangePw, k.readNoChange);
        EXPECT_EQ(back->expire, k.expire);
        KIVOUserFree(back);
    }
}

TEST_F(UserWrite, PasswordFormsOfAnUpdate)
{
    const std::string stored = "$1$salt$hashalice";
    const std::string storedLM(32, 'A'), storedNT(32, 'B');
    // A null password or the stored hash itself keeps all three hashes. Any other text is a new
    // password and replaces them, and that includes the empty one, which has LM and NT hashes of
    // its own.
    const struct {
        const char* what;
        const char* passwd;  // NULL: none given
        bool keepHash;
        const char* lm;
        const char* nt;
    } cases[] = {
        {"the stored hash handed back", stored.c_str(), true, storedLM.c_str(), storedNT.c_str()},
        {"no password", nullptr, true, storedLM.c_str(), storedNT.c_str()},
        {"a new plain password", "password", false, kPasswordLM, kPasswordNT},
        {"the empty password", "", false, "AA10287F7505B19560502779C4ADB3EC", "316978F8F121E0774116BF2C81C2F421"},
    };
    for (const auto& k : cases) {
        // Puts alice's original hashes back, which the previous round may have replaced. It has to
        // happen before the cache is opened.
        SetUp();
        Cache c;
        Record u("alice", k.passwd, 1026);
        ASSERT_EQ(c.Set("alice", u.p), 0) << k.what << std::hex << KVLIBCErrGet();
        c.Dump();
        const auto sh = ColonFields(LineOf(SZF_SHADOW, "alice"));
        const auto smb = ColonFields(LineOf(SZF_SMBPASSWD, "alice"));
        ASSERT_EQ(sh.size(), 9u) << k.what;
        ASSERT_EQ(smb.size(), 7u) << k.what;
        if (k.keepHash) {
            EXPECT_EQ(sh[1], stored) << k.what;
        } else {
            // The new hash takes its salt from the stored one, so the outside tool can recompute
            // it with the fixed salt "salt".
            EXPECT_EQ(sh[1].substr(0, 8), "$1$salt$") << k.what << ": the stored salt is kept";
            EXPECT_EQ(Md5Crypt(k.passwd, "salt"), sh[1]);
        }
        EXPECT_EQ(smb[2], k.lm) << k.what;
        EXPECT_EQ(smb[3], k.nt) << k.what;
        EXPECT_EQ(sh[2], Today()) << "every write resets the change day";
    }
}

TEST_F(UserWrite, NoSmbHashesMadeOfAStoredHash)
{
    // "sysd" has no SMB line: the stored hash handed back gives it none;
    // a plain password gives it one.
    Cache c;
    // LM and NT hashes can be computed from the plain password but not from an MD5-crypt hash, so
    // this write has nothing to make an SMB line from.
    Record keep("sysd", "$1$salt$hashsysd", 1000);
    ASSERT_EQ(c.Set("sysd", keep.p), 0) << std::hex << KVLIBCErrGet();
    c.Dump();
    EXPECT_EQ(LineOf(SZF_SMBPASSWD, "sysd"), "");
    EXPECT_EQ(ColonFields(LineOf(SZF_SHADOW, "sysd"))[1], "$1$salt$hashsysd");
    Record plain("sysd", "password", 1000);
    ASSERT_EQ(c.Set("sysd", plain.p), 0);
    c.Dump();
    EXPECT_EQ(ColonFields(LineOf(SZF_SMBPASSWD, "sysd"))[3], kPasswordNT);
}

TEST_F(UserWrite, ProtectedAccountsKeepTheirUid)
{
    // admin may change the case of its name but neither the name itself nor the uid, and a refusal
    // must come before anything is removed. The account with uid 1022 can be renamed freely.
    const struct {
        const char* old;
        const char* name;
        int uid;
        int ret, err;
    } cases[] = {
        {"admin", "admin", 1024, 0, 0},
        {"admin", "Admin", 1024, 0, 0},  // a change of case only
        {"admin", "boss", 1024, -1, ERR_USER_PROTECTED_UID},
        {"admin", "admin", 3000, -1, ERR_USER_PROTECTED_UID},  // its name record would disagree
        {"sysd", "SYSD", 1000, 0, 0},
        {"legacy", "legacy2", 1022, 0, 0},  // the legacy id is an ordinary account
    };
    for (const auto& k : cases) {
        SetUp();
        Cache c;
        // Without a password the stored hash stays, so the cases differ in name and uid alone.
        Record u(k.name, nullptr, k.uid);
        EXPECT_EQ(c.Set(k.old, u.p), k.ret) << k.old << "->" << k.name;
        if (k.ret != 0) {
            EXPECT_EQ(KVLIBCErrGet(), k.err);
            PKIVOUSER still = nullptr;
            EXPECT_EQ(KIVOUserDBGet(c.db, "ADMIN", &still), 0) << "nothing was removed";
            KIVOUserFree(still);
            continue;
        }
        c.Dump();
        EXPECT_EQ(ColonFields(LineOf(SZF_PASSWD, k.name))[2], std::to_string(k.uid));
        c.Close();
        PKIVOUSER byUid = nullptr;
        // The lookup by uid goes through a separate record that holds the name, so it shows
        // whether that record followed the rename or the change of case.
        ASSERT_EQ(KIVOUserGetByUID(k.uid, &byUid), 0) << k.name;
        EXPECT_STREQ(byUid->szName, k.name);
        KIVOUserFree(byUid);
    }
}

TEST_F(UserWrite, RenameCarriesPrivilegesAndMail)
{
    Cache c;
    // The mail is given in the record itself. With no password given, the hashes have to be
    // carried over from alice's old entries.
    Record u("alicia", nullptr, 1026, "", "alicia@example.com");
    ASSERT_EQ(c.Set("alice", u.p), 0) << std::hex << KVLIBCErrGet();
    c.Dump();
    EXPECT_EQ(LineOf(SZF_PASSWD, "alice"), "");
    EXPECT_EQ(LineOf(SZF_SHADOW, "alice"), "");
    EXPECT_EQ(LineOf(SZF_SMBPASSWD, "alice"), "");
    EXPECT_EQ(LineOf(SZF_KIVOUSER, "alicia"), "alicia:0:alicia@example.com") << "the privilege number becomes 0";
    EXPECT_EQ(ColonFields(LineOf(SZF_SMBPASSWD, "alicia"))[2], std::string(32, 'A'));
    c.Close();
    // Privileges are looked up by name, so finding alice's two under the new name shows that the
    // rename moved them.
    PKVLIBSZLIST priv = KIVOUserPrivilegeGet("alicia");
    EXPECT_EQ(Items(priv), (std::vector<std::string>{"KIVO.FTP", "KIVO.WebDav"}));
    KVLIBCSzListFree(priv);
}

TEST_F(UserWrite, RefusedWritesChangeNothing)
{
    // Bob2 exists in all three files, but his SMB line has four fields where a complete one has
    // seven. The cache is removed below so that it is built again with him in it.
    WriteFile(SZF_SMBPASSWD, ReadFile(SZF_SMBPASSWD) + "Bob2:1099:short:line\n", 0600);
    WriteFile(SZF_PASSWD, ReadFile(SZF_PASSWD) + "Bob2:x:1099:100::/h:/bin/sh\n");
    WriteFile(SZF_SHADOW, ReadFile(SZF_SHADOW) + "Bob2:x:1:0:99999:7:::\n", 0600);
    // A null old name creates a user, the others update one. A ':' or a line break in a field
    // would shift the later fields or start another line in the account file, so such values are
    // refused, not escaped as in the description.
    const struct {
        const char* what;
        const char* old;
        const char* name;
        const char* home;
        const char* shell;
        const char* mail;
        int err;
    } cases[] = {
        {"bad name", nullptr, "bad:name", "", "", "", ERR_USER_INVALID_NAME},
        {"domain name", nullptr, "CORP\\x", "", "", "", ERR_USER_INVALID_NAME},
        {"taken in another case", nullptr, "BOB", "", "", "", ERR_USER_EXISTS},
        {"missing old", "ghost", "ghost", "", "", "", ERR_USER_NOT_FOUND},
        {"':' in the home", "alice", "alice", "/h:1", "", "", ERR_BAD_PARAMETERS},
        {"line break in the shell", "alice", "alice", "", "/bin/sh\nroot::0:0:::", "", ERR_BAD_PARAMETERS},
        {"line break in the mail", "alice", "alice", "", "", "a@b\nX:0:", ERR_BAD_PARAMETERS},
        {"a damaged SMB line", "Bob2", "Bob2", "", "", "", ERR_BAD_FORMAT},
    };
    RemoveUserCache();
    for (const auto& k : cases) {
        Cache c;
        PKIVOUSER u = nullptr;
        // Allocated directly, because Record offers no way to set the home and the shell.
        ASSERT_EQ(KIVOUserAlloc(&u, k.name, "pw", 1026, 100, "", k.home, k.shell, -1, 0, k.mail), 0);
        EXPECT_EQ(c.Set(k.old, u), -1) << k.what;
        EXPECT_EQ(KVLIBCErrGet(), k.err) << k.what;
        KIVOUserFree(u);
        PKIVOUSER still = nullptr;
        // alice and Bob2 are the existing entries that the updates name, so an entry removed
        // before the checks were finished would be missed here.
        EXPECT_EQ(KIVOUserDBGet(c.db, "ALICE", &still), 0) << k.what;
        EXPECT_EQ(KIVOUserDBGet(c.db, "BOB2", &still), 0) << k.what;
        KIVOUserFree(still);
    }
}

TEST_F(UserWrite, FreeUid)
{
    Cache c;
    auto setCurrent = [&](int32_t v) {
        ASSERT_EQ(KVLIBCBdbSet(c.db->pPWDUID, SZK_USERDB_CURRENT_UID, 12, &v, sizeof v), 0);
    };
    // The search starts after the recorded uid: 3000 gives 3001. At 5120 the range is used up and
    // it begins again at the low end, where 1028 is the first free one. Values below the range,
    // negative ones included, lead there too.
    const struct {
        int32_t current;
        unsigned want;
    } cases[] = {{1027, 1028}, {5120, 1028}, {1000, 1028}, {3000, 3001}, {-5, 1028}};
    for (const auto& k : cases) {
        setCurrent(k.current);
        unsigned uid = 0;
        ASSERT_EQ(KIVOUserGetFreeUid(c.db, &uid), 0) << k.current;
        EXPECT_EQ(uid, k.want) << k.current;
    }
    // Without the record: after the highest uid key.
    ASSERT_EQ(KVLIBCBdbDelete(c.db->pPWDUID, SZK_USERDB_CURRENT_UID, 12), 0);
    unsigned uid = 0;
    ASSERT_EQ(KIVOUserGetFreeUid(c.db, &uid), 0);
    EXPECT_EQ(uid, 1028u);

    // Every uid taken.
    for (unsigned u = 1024; u <= 5120; ++u) {
        // A uid key is the number padded to 16 digits plus the terminator, 17 bytes in all: 1024
        // becomes 0000000000001024. The explicit length keeps the terminator in the string.
        const std::string key = [&] {
            char b[32];
            std::snprintf(b, sizeof b, "%016u", u);
            return std::string(b, 17);
        }();
        ASSERT_EQ(KVLIBCBdbSet(c.db->pPWDUID, key.data(), key.size(), "X", 2), 0);
    }
    // Starting in the middle, the search must pass the upper end, come round and stop with an
    // error instead of looping on.
    setCurrent(2000);
    EXPECT_EQ(KIVOUserGetFreeUid(c.db, &uid), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_USER_NO_FREE_UID);
    EXPECT_EQ(KIVOUserGetFreeUid(nullptr, &uid), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

}  // namespace
}  // namespace kivo::test

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "crash_points.h"
#include "enc_fixture.h"
#include "kvlib_error.h"

using namespace kivo::test;

namespace {

const std::string kKey = std::string(SZD_SHARE_ENC_KEY_DIR) + "/sec";

long long Size(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

int Save(const std::string& pass, int mode, const std::string& share = "sec")
{
    auto r = Request(share, pass, mode);
    return KIVOShareEncryptionAction(SHARE_ENC_KEY_SAVE, r.get());
}

int Verify(const std::string& pass, int mode, const std::string& share = "sec")
{
    auto r = Request(share, pass, mode);
    return KIVOShareEncryptionAction(SHARE_ENC_KEY_VERIFY, r.get());
}

// The one backup of the share, or "".
std::string Backup(const std::string& share = "sec")
{
    for (const auto& e : KeyDir())
        if (e.rfind(share + "@", 0) == 0)
            return std::string(SZD_SHARE_ENC_KEY_DIR) + "/" + e;
    return {};
}

// A backup of the given size made some seconds ago, so that a new one shows.
void PlantBackup(long long size)
{
    const std::string name = std::string(SZD_SHARE_ENC_KEY_DIR) + "/sec@1000";
    ASSERT_EQ(Save("old", size == 32 ? SHARE_ENC_MODE_PLAIN : SHARE_ENC_MODE_HASHED), 0);
    for (const auto& e : KeyDir())
        if (e.rfind("sec@", 0) == 0)
            ::unlink((std::string(SZD_SHARE_ENC_KEY_DIR) + "/" + e).c_str());
    MustRun("cp " + kKey + " " + name);
}

using KeyFiles = EncTest;

TEST_F(KeyFiles, PlainSaveMakesKeyAndOneBackupAndVerifiesOnlyItsPassphrase)
{
    const long before = time(nullptr);
    ASSERT_EQ(Save("open sesame", SHARE_ENC_MODE_PLAIN), 0);
    struct stat st;
    ASSERT_EQ(::stat(SZD_SHARE_ENC_KEY_DIR, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(Size(kKey), 32);
    const std::string b = Backup();
    ASSERT_FALSE(b.empty());
    const long stamp = std::stol(b.substr(b.find('@') + 1));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, time(nullptr));
    EXPECT_EQ(ReadFile(b), ReadFile(kKey));

    EXPECT_EQ(Verify("open sesame", SHARE_ENC_MODE_PLAIN), 0);
    EXPECT_EQ(KVLIBCErrGet(), 0);
    EXPECT_EQ(Verify("open sesame!", SHARE_ENC_MODE_PLAIN), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_ENC_BAD_KEY);
    // The hashed form of the same passphrase is another key.
    EXPECT_EQ(Verify("open sesame", SHARE_ENC_MODE_HASHED), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_ENC_BAD_KEY);
    EXPECT_EQ(EveryArgumentAndLog().find("open sesame"), std::string::npos);
}

TEST_F(KeyFiles, HashedSaveHoldsTheMd5CryptString)
{
    ASSERT_EQ(Save("hunter2", SHARE_ENC_MODE_HASHED), 0);
    EXPECT_EQ(Size(kKey), 64);
    EXPECT_EQ(Verify("hunter2", SHARE_ENC_MODE_HASHED), 0);
    EXPECT_EQ(Verify("hunter2", SHARE_ENC_MODE_PLAIN), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_ENC_BAD_KEY);
    // Mode 4 reads back what the file holds: the crypt string of the passphrase
    // under the default salt (openssl computes it independently).
    auto r = Request("sec", "", SHARE_ENC_MODE_KEYFILE);
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_VERIFY, r.get()), 0);
    EXPECT_EQ(std::string(r->szPassphrase), RunText("openssl passwd -1 -salt kT4mPz8q hunter2"));
    EXPECT_EQ(EveryArgumentAndLog().find("hunter2"), std::string::npos);
}

TEST_F(KeyFiles, AutoModeFollowsTheAutoDecryptBit)
{
    ASSERT_EQ(Save("pw", SHARE_ENC_MODE_PLAIN), 0);
    WriteConf(std::string(kGlobal) + ShareSection("sec", "/volume1/sec", "\tencryption=show\n\tautodecrypt=yes\n"));
    EXPECT_EQ(Verify("pw", SHARE_ENC_MODE_AUTO), 0);
    WriteConf(std::string(kGlobal) + ShareSection("sec", "/volume1/sec", "\tencryption=show\n"));
    EXPECT_EQ(Verify("pw", SHARE_ENC_MODE_AUTO), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_ENC_BAD_KEY);
    EXPECT_EQ(Verify("pw", SHARE_ENC_MODE_AUTO, "nosuch"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_NOT_FOUND);
}

// Which backup a save leaves, by the backup's kind before and the mode; the
// key and its backup are on disk when the save returns (the power-cut
// ledger, crash_points.h).
TEST_F(KeyFiles, BackupRulesOfEachMode)
{
    HoldToPowerCuts();
    struct Case {
        long long before;  // 0: none
        int mode;
        long long after;   // 0: none
        bool fresh;        // a new backup rather than the planted one
    } cases[] = {
        {0, SHARE_ENC_MODE_PLAIN, 32, true},    {0, SHARE_ENC_MODE_HASHED, 64, true},
        {32, SHARE_ENC_MODE_PLAIN, 32, false},  {64, SHARE_ENC_MODE_PLAIN, 32, true},
        {32, SHARE_ENC_MODE_HASHED, 0, false},  {64, SHARE_ENC_MODE_HASHED, 64, false},
        {32, SHARE_ENC_MODE_KEYFILE, 64, true}, {64, SHARE_ENC_MODE_KEYFILE, 64, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << c.before << " mode " << c.mode);
        RemoveAll(SZD_SHARE_ENC_KEY_DIR);
        if (c.before)
            PlantBackup(c.before);
        // Mode 4 saves what the key file holds; it needs a plain key to read.
        if (c.mode == SHARE_ENC_MODE_KEYFILE) {
            MustRun("rm -f " + kKey);
            // Wrapped directly: a save of mode 2 would apply its own rules.
            MustRun("printf 'pw\\n%s\\n' \"$(openssl passwd -1 -salt kT4mPz8q sec)\" | " SZF_SHARE_ENC_WRAP " " + kKey);
        }
        ASSERT_EQ(RunToCrashPoint(0, [&] { return Save("pw", c.mode) == 0 ? 0 : 1; }).exitCode, 0);
        const std::string b = Backup();
        if (c.after == 0) {
            EXPECT_EQ(b, "");
            continue;
        }
        ASSERT_NE(b, "");
        EXPECT_EQ(Size(b), c.after);
        EXPECT_EQ(b.substr(b.find('@')) == "@1000", !c.fresh) << b;
    }
}

TEST_F(KeyFiles, MissingOrDamagedKeyComesBackFromAFittingBackup)
{
    ASSERT_EQ(Save("pw", SHARE_ENC_MODE_PLAIN), 0);
    const std::string saved = ReadFile(kKey);
    ::unlink(kKey.c_str());
    EXPECT_EQ(Verify("wrong", SHARE_ENC_MODE_PLAIN), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_ENC_BAD_KEY);
    EXPECT_EQ(ReadFile(kKey), saved);
    WriteFile(kKey, "short", 0600);
    EXPECT_EQ(Verify("pw", SHARE_ENC_MODE_PLAIN), 0);
    EXPECT_EQ(ReadFile(kKey), saved);
    EXPECT_TRUE(SyslogContains("size error! dump"));
}

// Without the key and a backup of its kind there is nothing to check a
// passphrase against: no mode takes one, and none is saved in its place.
TEST_F(KeyFiles, MissingKeyWithoutFittingBackupIsRefused)
{
    ASSERT_EQ(Save("pw", SHARE_ENC_MODE_HASHED), 0);  // a 64-byte backup
    ::unlink(kKey.c_str());
    for (int mode : {SHARE_ENC_MODE_PLAIN, SHARE_ENC_MODE_KEYFILE}) {
        EXPECT_EQ(Verify("anything", mode), -1) << mode;
        EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_ENC_NO_KEY) << mode;
        EXPECT_FALSE(FileExists(kKey)) << mode;
    }
    RemoveAll(SZD_SHARE_ENC_KEY_DIR);
    EXPECT_EQ(Verify("anything", SHARE_ENC_MODE_HASHED), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_ENC_NO_KEY);
    EXPECT_FALSE(FileExists(kKey));
}

TEST_F(KeyFiles, BadRequests)
{
    EXPECT_EQ(Save("pw", SHARE_ENC_MODE_PLAIN, ""), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(Verify("pw", 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(Verify("pw", 6), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(Save("pw", 9), -1);
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_SAVE, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_FALSE(FileExists(kKey));
}

TEST_F(KeyFiles, ExportThenImport)
{
    ASSERT_EQ(Save("pw", SHARE_ENC_MODE_PLAIN), 0);
    // Whatever stands at the export path is replaced, never written through.
    WriteFile("/etc/victim", "keep");
    ASSERT_EQ(::symlink("/etc/victim", "/tmp/.exportkey.sec"), 0);
    auto r = Request("sec", "pw", SHARE_ENC_MODE_EXPORT);
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_SAVE, r.get()), 0);
    EXPECT_STREQ(r->szKeyFile, "/tmp/.exportkey.sec");
    EXPECT_EQ(ReadFile("/etc/victim"), "keep");
    struct stat st;
    ASSERT_EQ(::lstat("/tmp/.exportkey.sec", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string wrapped = ReadFile("/tmp/.exportkey.sec");
    EXPECT_EQ(wrapped.size(), 32u);

    const int rc = InChild([] {
        std::freopen("/tmp/export.out", "w", stdout);
        return KIVOShareEncryptionAction(SHARE_ENC_KEY_EXPORT, Request("sec").get()) == 0 ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadFile("/tmp/export.out"),
              "Content-Type:application/octet-stream\nContent-Disposition:inline; filename=\"sec.key\"\n\n" + wrapped);
    EXPECT_FALSE(FileExists("/tmp/.exportkey.sec"));
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_EXPORT, Request("sec").get()), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_SUCH_FILE);

    // The import unwraps with the salt string and checks against the share's key.
    WriteFile("/tmp/upload.key", wrapped, 0600);
    WriteConf(std::string(kGlobal) + ShareSection("sec", "/volume1/sec", "\tencryption=show\n\tautodecrypt=yes\n"));
    auto imp = Request("sec", "", SHARE_ENC_MODE_EXPORT);
    std::snprintf(imp->szKeyFile, sizeof imp->szKeyFile, "/tmp/upload.key");
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_VERIFY, imp.get()), 0);
    EXPECT_STREQ(imp->szPassphrase, "pw");
    EXPECT_FALSE(FileExists("/tmp/upload.key"));
    EXPECT_EQ(EveryArgumentAndLog().find("pw\n"), std::string::npos);
}

TEST_F(KeyFiles, ExportRefusesAFileThatIsNotTheSavedOne)
{
    WriteFile("/tmp/target", "secret of another");
    ASSERT_EQ(::symlink("/tmp/target", "/tmp/.exportkey.sec"), 0);
    EXPECT_EQ(InChild([] {
                  std::freopen("/tmp/export.out", "w", stdout);
                  return KIVOShareEncryptionAction(SHARE_ENC_KEY_EXPORT, Request("sec").get()) == -1 &&
                                 KVLIBCErrGet() == ERR_NO_SUCH_FILE
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(ReadFile("/tmp/export.out"), "");
    WriteFile("/tmp/.exportkey.sec", "planted", 0644);
    EXPECT_EQ(ShareEncKeyExport("sec"), -1);
    EXPECT_FALSE(FileExists("/tmp/.exportkey.sec"));
}

// The rewrapped key and backup are on disk under their new names when the
// rename returns (the power-cut ledger, crash_points.h).
TEST_F(KeyFiles, RenameRewrapsKeyAndBackup)
{
    HoldToPowerCuts();
    ASSERT_EQ(RunToCrashPoint(0, [&] { return Save("pw", SHARE_ENC_MODE_PLAIN) == 0 ? 0 : 1; }).exitCode, 0);
    const std::string stamp = Backup().substr(Backup().find('@'));
    auto old = Record({"sec", "", "/volume1/sec"});
    auto same = Request("sec", "", 0, old.get());
    const auto before = KeyDir();
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_RENAME, same.get()), 0);
    EXPECT_EQ(KeyDir(), before);

    auto r = Request("vault", "", 0, old.get());
    ASSERT_EQ(RunToCrashPoint(0, [&] { return KIVOShareEncryptionAction(SHARE_ENC_KEY_RENAME, r.get()) == 0 ? 0 : 1; })
                  .exitCode,
              0);
    EXPECT_EQ(KeyDir(), (std::vector<std::string>{"vault", "vault" + stamp}));
    EXPECT_EQ(Verify("pw", SHARE_ENC_MODE_PLAIN, "vault"), 0);
    // The backup was rewrapped too: it restores a lost key of the new name.
    ::unlink((std::string(SZD_SHARE_ENC_KEY_DIR) + "/vault").c_str());
    EXPECT_EQ(Verify("pw", SHARE_ENC_MODE_PLAIN, "vault"), 0);
    // A later share of the old name inherits nothing.
    EXPECT_EQ(Verify("pw", SHARE_ENC_MODE_PLAIN, "sec"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_ENC_NO_KEY);

    auto bad = Request("other", "", 0, nullptr);
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_RENAME, bad.get()), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(KeyFiles, SaltIsARootOnlySetting)
{
    char def[64], other[64];
    ASSERT_EQ(ShareEncWrapPassGet("sec", def, sizeof def), 0);
    EXPECT_EQ(std::string(def), RunText("openssl passwd -1 -salt kT4mPz8q sec"));
    EXPECT_EQ(std::strlen(def), 34u);
    ASSERT_EQ(Save("pw", SHARE_ENC_MODE_PLAIN), 0);

    WriteFile("/etc/kivoscramble.conf", "share_enc_salt=abcdEFGH\n", 0644);
    ::chmod("/etc/kivoscramble.conf", 0644);
    ASSERT_EQ(ShareEncWrapPassGet("sec", other, sizeof other), 0);
    EXPECT_STREQ(other, def);  // readable by others: not taken

    ::chmod("/etc/kivoscramble.conf", 0600);
    ASSERT_EQ(ShareEncWrapPassGet("sec", other, sizeof other), 0);
    EXPECT_EQ(std::string(other), RunText("openssl passwd -1 -salt abcdEFGH sec"));
    // Key files made under another salt do not unwrap.
    EXPECT_EQ(Verify("pw", SHARE_ENC_MODE_PLAIN), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_ENC_BAD_KEY);

    WriteFile("/etc/kivoscramble.conf", "share_enc_salt=bad$salt\n", 0600);
    ::chmod("/etc/kivoscramble.conf", 0600);
    ASSERT_EQ(ShareEncWrapPassGet("sec", other, sizeof other), 0);
    EXPECT_STREQ(other, def);
    EXPECT_EQ(Verify("pw", SHARE_ENC_MODE_PLAIN), 0);
}

}  // namespace

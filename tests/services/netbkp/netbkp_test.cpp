/*
 * Sets up the backup configuration files, calls the library and compares its return codes with the
 * exact text it leaves behind. The tests go from single helpers (password hash, reserved names,
 * switches) through the service scripts to the account calls, which must keep the user list in the
 * rsync configuration and the secrets file in step. The account tests share a fixture that
 * rewrites both files before each one. The last test hands the written files to a real rsync
 * daemon, and for that it moves the process into a network namespace of its own.
 */
#include <csignal>
#include <sched.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_netbkp.h"
#include "kvlib_base64.h"
#include "kvlib_crypt.h"
#include "kvlib_error.h"
#include "services_fixture.h"

using namespace kivo::test;

namespace {

const char* kSecrets = SZF_RSYNCD_SECRETS;
// The daemon test passes /etc/rsyncd.conf to rsync as a literal, so this macro has to name that
// same file or the daemon would read another configuration.
const char* kConf = SZF_RSYNCD_CONF;

TEST(NetBkpCrypt, MatchesTheStandardDesCrypt)
{
    // Traditional DES crypt uses just the first eight bytes of a password, so the samples cover an
    // empty one, bytes beyond ASCII with blanks, and one of 14 characters that runs past that
    // limit.
    for (const char* pw : {"secret", "", "pässwörd with blanks", "12345678901234"}) {
        char out[64];
        ASSERT_EQ(KIVONetBkpCryptPass(pw, out, sizeof out), 0);
        std::string want;
        // The expected hash comes from Python's crypt with the salt 'zefa', of which DES crypt
        // takes the first two characters. The password sits in single quotes to stay one shell
        // argument, so a sample holding a single quote would break the command.
        const std::string py = std::string("/usr/bin/python3 -W ignore -c \"import crypt,sys; "
                                           "sys.stdout.write(crypt.crypt(sys.argv[1], 'zefa'))\" '") +
                               pw + "'";
        ASSERT_EQ(kivo::test::Run(py, &want), 0);
        EXPECT_EQ(out, want) << pw;
        // Two salt characters and eleven characters of hash make 13.
        EXPECT_EQ(strlen(out), 13u);
    }
    char small[5];
    // A short buffer is no failure: five bytes take the first four characters of the hash and the
    // terminator, and the call still answers 0.
    ASSERT_EQ(KIVONetBkpCryptPass("secret", small, sizeof small), 0);
    EXPECT_STREQ(small, "zeDt");
    char none[1] = {'x'};
    // With a size of 0 the buffer must stay untouched, not even receiving a terminator; the 'x'
    // stored before shows it.
    EXPECT_EQ(KIVONetBkpCryptPass("secret", none, 0), -1);
    EXPECT_EQ(none[0], 'x');
    EXPECT_EQ(KIVONetBkpCryptPass("secret", none, -1), -1);
    EXPECT_EQ(KIVONetBkpCryptPass(nullptr, small, 5), -1);
}

// Reserved names match whole and without regard to case: "ADMIN" counts, "rootx" does not. A null
// name is answered like an ordinary one, with 0 and not -1.
TEST(NetBkp, ReservedNamesAndSwitches)
{
    for (const char* n : {"root", "ADMIN", "Rsync"})
        EXPECT_EQ(KIVONetBkpIsReservedUser(n), 1) << n;
    for (const char* n : {"rootx", "guest", ""})
        EXPECT_EQ(KIVONetBkpIsReservedUser(n), 0) << n;
    EXPECT_EQ(KIVONetBkpIsReservedUser(nullptr), 0);

    // Values compare without regard to case but in full, so "YES" switches on and "yess" does not.
    // A missing key reads as off, as the last two rows show.
    const struct {
        const char* info;
        int enabled, rsyncdConf;
    } cases[] = {{"runnetbkp=\"YES\"\nuse_rsyncd_conf=\"yes\"\n", 1, 1},
                 {"runnetbkp=\"no\"\nuse_rsyncd_conf=\"Yes\"\n", 0, 1},
                 {"use_rsyncd_conf=\"yess\"\n", 0, 0},
                 {"", 0, 0}};
    for (const auto& c : cases) {
        WriteFile("/etc/kivoinfo.conf", c.info);
        EXPECT_EQ(KIVONetBkpIsEnabled(), c.enabled) << c.info;
        EXPECT_EQ(KIVONetBkpIUseRsyncdConf(), c.rsyncdConf) << c.info;
    }
    WriteFile("/etc/kivoinfo.conf", "runnetbkp=\"yes\"\n");
    // The file now says yes, but the lock on it is held elsewhere. The answer must be 0, so a
    // setting that cannot be read counts as switched off.
    LockHolder other("kivoinfo");
    ASSERT_TRUE(other.held());
    EXPECT_EQ(KIVONetBkpIsEnabled(), 0);
}

// Action 1 stops and action 2 starts both daemons in a fixed order. With ssh supported, sshd is
// restarted on a stop, not stopped. When the supportssh key is absent the result is -1, yet the
// two daemon scripts have already run. Action 3 is refused before a script is touched.
TEST(NetBkp, ServiceActionRunsTheDaemonsAndSsh)
{
    InstallRcScripts({"S84rsyncd.sh", "S85kivonetbkpd.sh", "S95sshd.sh"});
    const struct {
        const char* ssh;  // supportssh, NULL: absent
        int action, result;
        std::vector<std::string> record;
    } cases[] = {
        {"yes", 1, 0, {"S84rsyncd.sh stop", "S85kivonetbkpd.sh stop", "S95sshd.sh restart"}},
        {"yes", 2, 0, {"S84rsyncd.sh start", "S85kivonetbkpd.sh start", "S95sshd.sh start"}},
        {"no", 1, 0, {"S84rsyncd.sh stop", "S85kivonetbkpd.sh stop"}},
        {nullptr, 2, -1, {"S84rsyncd.sh start", "S85kivonetbkpd.sh start"}},
        {"yes", 3, -1, {}},
    };
    for (const auto& c : cases) {
        // The row without an ssh value writes an unrelated key, so it tests a missing key in an
        // existing file and not a missing file.
        WriteFile("/etc.defaults/kivoinfo.conf",
                  c.ssh ? std::string("supportssh=\"") + c.ssh + "\"\n" : "unique=\"x\"\n");
        ClearRcRecord();
        EXPECT_EQ(KIVONetBkpServiceAction(c.action), c.result) << c.action;
        EXPECT_EQ(RcRecord(), c.record) << c.action;
    }
    // A failing script is no failure; a missing one can still be run (255).
    SetRcExit("S84rsyncd.sh", 3);
    RemoveAll(std::string(kRcDir) + "/S85kivonetbkpd.sh");
    WriteFile("/etc.defaults/kivoinfo.conf", "supportssh=\"no\"\n");
    EXPECT_EQ(KIVONetBkpServiceAction(1), 0);
}

// Starts each account test from the same two users, listed in the configuration and present in the
// secrets file. The tests rewrite whole files and compare them byte for byte, so a leftover line
// from an earlier test would fail them.
class Account : public testing::Test {
protected:
    void SetUp() override
    {
        InstallRcScripts({"S84rsyncd.sh"});
        WriteFile("/etc/kivoinfo.conf", "use_rsyncd_conf=\"yes\"\n");
        WriteFile(kConf, "uid = root\nauth users = root,rsync\n[NetBackup]\npath = /volume1/NetBackup\n");
        WriteFile(kSecrets, "root:ROOTSECRET\nrsync:RSYNCSECRET\n", 0640);
    }
};

// "admin" stands for root in the account calls: the rename finds root in the list and
// root:ROOTSECRET in the secrets, and turns them into rsync and rsync:NEW. A secrets file line is
// added to the configuration, and the daemon is stopped and started once.
TEST_F(Account, RenameAdminToRsync)
{
    WriteFile(kConf, "auth users = root\n");
    WriteFile(kSecrets, "root:ROOTSECRET\n", 0640);
    ASSERT_EQ(KIVONetBackupSetServerPasswd("admin", "rsync", "NEW", KIVO_NETBKP_OP_MODIFY), 0);
    EXPECT_EQ(ReadFile(kSecrets), "rsync:NEW\n");
    EXPECT_EQ(ReadFile(kConf), "auth users = rsync\nsecrets file = /etc/rsyncd.secrets\n");
    EXPECT_EQ(RcRecord(), (std::vector<std::string>{"S84rsyncd.sh stop", "S84rsyncd.sh start"}));
    char out[64];
    EXPECT_EQ(KIVONetBackupGetServerPasswd("rsync", out, sizeof out), 0);
    EXPECT_STREQ(out, "NEW");
    // Asking for "admin" looks up root, whose line the rename has replaced, so there is no secret
    // to return.
    EXPECT_EQ(KIVONetBackupGetServerPasswd("admin", out, sizeof out), -1);
}

// Operations 1, 2 and 3 add, replace and remove a name. Adding a name already listed in another
// case changes nothing, replacing an absent name appends the new one, and removing the last name
// keeps an empty "auth users =" line. Rows that answer -1 must leave the file as it was.
TEST_F(Account, AuthUserListCases)
{
    // Appended to "root," this name would make a value of 125 characters; the call must refuse it
    // rather than write a line that cannot be read back.
    const std::string longName(120, 'u');
    const struct {
        const char* line;  // NULL: no auth users line
        const char *oldName, *newName;
        int op, result;
        const char* after;  // NULL: no line afterwards
    } cases[] = {
        {"auth users = root,rsync", nullptr, "ROOT", 1, 0, "auth users = root,rsync"},
        {"auth users = root", nullptr, "rsync", 1, 0, "auth users = root,rsync"},
        {"auth users = root,rsync", "root", "admin2", 2, 0, "auth users = admin2,rsync"},
        {"auth users = root", "guest", "rsync", 2, 0, "auth users = root,rsync"},
        {"auth users = root,rsync", "RSYNC", nullptr, 3, 0, "auth users = root"},
        {"auth users = root", "root", nullptr, 3, 0, "auth users ="},
        {"auth users = root", "guest", nullptr, 3, 0, "auth users = root"},
        {nullptr, nullptr, "root", 1, 0, "auth users = root"},
        {nullptr, "root", nullptr, 3, 0, nullptr},
        {"auth users = root", nullptr, nullptr, 1, -1, "auth users = root"},
        {"auth users = root", "root", nullptr, 2, -1, "auth users = root"},
        {"auth users = root", nullptr, nullptr, 3, -1, "auth users = root"},
        {"auth users = root", nullptr, "x", 4, -1, "auth users = root"},
        {"auth users = root", nullptr, longName.c_str(), 1, -1, "auth users = root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line ? c.line : "<none>") + " op " + std::to_string(c.op));
        // The uid line in front also contains the word root, so a replacement that strayed outside
        // the auth users line would show in the comparison.
        WriteFile(kConf, std::string("uid = root\n") + (c.line ? std::string(c.line) + "\n" : ""));
        EXPECT_EQ(NetBackupSetAuthUser(c.oldName, c.newName, c.op), c.result);
        EXPECT_EQ(ReadFile(kConf),
                  std::string("uid = root\n") + (c.after ? std::string(c.after) + "\n" : ""));
    }
    // A line too long to read back fails the account operations.
    WriteFile(kConf, "auth users = " + std::string(130, 'a') + "\n");
    EXPECT_EQ(NetBackupSetAuthUser(nullptr, "root", 1), -1);
}

TEST_F(Account, SecretsLines)
{
    // Removing an account not in the list still deletes its secret.
    WriteFile(kConf, "auth users = root\n");
    ASSERT_EQ(KIVONetBackupSetServerPasswd("rsync", nullptr, nullptr, KIVO_NETBKP_OP_REMOVE), 0);
    EXPECT_EQ(ReadFile(kSecrets), "root:ROOTSECRET\n");
    EXPECT_EQ(ReadFile(kConf), "auth users = root\nsecrets file = /etc/rsyncd.secrets\n");
    // Adding a listed name leaves the list and still writes the secret.
    ASSERT_EQ(KIVONetBackupSetServerPasswd(nullptr, "admin", "S2", KIVO_NETBKP_OP_ADD), 0);
    // The add appends its line without looking for an earlier one of the same name, so the old
    // root secret stays ahead of the new one.
    EXPECT_EQ(ReadFile(kSecrets), "root:ROOTSECRET\nroot:S2\n");
    EXPECT_EQ(ReadFile(kConf), "auth users = root\nsecrets file = /etc/rsyncd.secrets\n");
    // Replacing by the old name's line only: "root" is no prefix of "rootx:".
    WriteFile(kSecrets, "rootx:X\nroot:OLD\n", 0640);
    // The replaced line keeps its place in the file. When the old name has no line, as with
    // "absent" below, the new one goes to the end.
    ASSERT_EQ(NetBackupSetRsyncdSecrets("root", "root", "NEW"), 0);
    EXPECT_EQ(ReadFile(kSecrets), "rootx:X\nroot:NEW\n");
    ASSERT_EQ(NetBackupSetRsyncdSecrets("absent", "rsync", "R"), 0);
    EXPECT_EQ(ReadFile(kSecrets), "rootx:X\nroot:NEW\nrsync:R\n");
    // Deleting an unknown name succeeds as long as the secrets file exists; the last check of this
    // test shows -1 once the file is gone.
    EXPECT_EQ(NetBackupDelSecret("nobody"), 0);
    EXPECT_EQ(NetBackupSetRsyncdSecrets(nullptr, nullptr, "x"), -1);
    // A line break inside the secret would start a second account line, so the value is refused
    // and the file stays unchanged.
    EXPECT_EQ(NetBackupSetRsyncdSecrets(nullptr, "root", "a\nb"), -1);
    EXPECT_EQ(ReadFile(kSecrets), "rootx:X\nroot:NEW\nrsync:R\n");
    EXPECT_EQ(KIVONetBackupSetServerPasswd("root", "root", nullptr, KIVO_NETBKP_OP_MODIFY), -1);

    // A new secrets file is never readable by others, not even for a moment.
    RemoveAll(kSecrets);
    // With a umask of 0 nothing is masked from a new file's mode, so the 0640 found below must
    // come from the library itself. The old mask is put back right after the call.
    const mode_t old = umask(0);
    ASSERT_EQ(NetBackupSetRsyncdSecrets(nullptr, "root", "FIRST"), 0);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(kSecrets, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 25u);
    EXPECT_EQ(ReadFile(kSecrets), "root:FIRST\n");
    RemoveAll(kSecrets);
    EXPECT_EQ(NetBackupDelSecret("root"), -1);
}

// Debian's rsync daemon reads the written configuration and secrets: a
// client logs in as root with the password whose secret the device stored.
TEST_F(Account, RsyncDaemonAcceptsTheAccount)
{
    ASSERT_TRUE(FileExists("/usr/bin/rsync"));
    kivo::test::Run("mkdir -p /volume1/NetBackup && echo data > /volume1/NetBackup/file.txt");
    WriteFile(kConf, "uid = root\ngid = root\nuse chroot = no\nport = 18730\naddress = 127.0.0.1\n"
                     "pid file = /var/run/rsyncd-test.pid\n[NetBackup]\npath = /volume1/NetBackup\n"
                     "read only = yes\nauth users = rsync\n");
    WriteFile("/etc/kivoinfo.conf", "use_rsyncd_conf=\"no\"\n");
    RemoveAll(kSecrets);
    // The account is added as "admin" but stored as root, which is the name the client logs in
    // with below. The user line here sits in the module section, and the name must be appended
    // there.
    ASSERT_EQ(KIVONetBackupSetServerPasswd(nullptr, "admin", "backup-pw", KIVO_NETBKP_OP_ADD), 0);
    std::string conf = ReadFile(kConf);
    EXPECT_NE(conf.find("auth users = rsync,root\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("secrets file = /etc/rsyncd.secrets\n"), std::string::npos) << conf;

    // A network of the test's own: only its loopback.
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    ASSERT_EQ(kivo::test::Run("ip link set lo up"), 0);
    const pid_t daemon = fork();
    if (daemon == 0) {
        // A process group of its own lets the final kill also reach the children that rsync forks
        // for its connections.
        setpgid(0, 0);
        execl("/usr/bin/rsync", "rsync", "--daemon", "--no-detach", "--config=/etc/rsyncd.conf",
              (char*)nullptr);
        // Reached only if execl fails. _exit ends the child without running the test program's
        // exit handlers a second time.
        _exit(127);
    }
    std::string listing;
    int rc = -1;
    // The daemon needs a moment before it listens, so the login is retried; rc keeps the last
    // result for the check after the wait.
    WaitUntil([&] {
        rc = kivo::test::Run("RSYNC_PASSWORD=backup-pw rsync rsync://root@127.0.0.1:18730/NetBackup/", &listing);
        return rc == 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_NE(listing.find("file.txt"), std::string::npos) << listing;
    // The wrong password must fail, which shows that the login above passed because of the secret
    // and not because the module is open.
    EXPECT_NE(kivo::test::Run("RSYNC_PASSWORD=wrong rsync rsync://root@127.0.0.1:18730/NetBackup/ 2>/dev/null"),
              0);
    // This must come before the signals: after a failed fork daemon is -1, and kill would then
    // signal process 1 and after that every process it may reach.
    ASSERT_GT(daemon, 0);
    kill(-daemon, SIGTERM);
    kill(daemon, SIGTERM);
    waitpid(daemon, nullptr, 0);
}

}  // namespace

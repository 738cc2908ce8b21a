/*
 * Checks the readers of the FTP and SFTP settings, the chroot user list and the list of denied
 * addresses. A test writes the configuration it needs, calls the library, then compares the return
 * value with the file, error code or syslog message that the call left behind. The tests share
 * fixed paths, so they must run one after another; SetUp gives them a common start by enabling
 * FTP, removing the chroot list and clearing the last error and the log. Settings replaces the
 * configuration file as a whole, so a key from an earlier step is gone unless it is written again.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "accounts_fixture.h"
#include "devroot.h"
#include "helper_process.h"
#include "kivo_ftp.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"

namespace kivo::test {
namespace {

// Owns one string list for the length of a scope. Calls that may change the pointer get &p, so p
// has to be read again after them. A List must not be copied, because both copies would free the
// same p.
struct List {
    PKVLIBSZLIST p = KVLIBCSzListAlloc(1024);
    explicit List(std::vector<std::string> items = {})
    {
        for (const auto& s : items)
            KVLIBCSzListPush(&p, s.c_str());
    }
    ~List() { KVLIBCSzListFree(p); }
};

struct stat StatOf(const char* path)
{
    // Zeroed first, so a stat that fails yields mode 0 and inode 0 instead of stack contents, and
    // a comparison with a real mode then fails cleanly.
    struct stat st {};
    stat(path, &st);
    return st;
}

class FtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile("/etc/kivoinfo.conf", "runftpd=\"yes\"\n");
        RemoveAll(SZF_FTP_CHROOT);
        KVLIBCErrSet(0, nullptr, 0);
        ClearSyslog();
    }
    static void Settings(const std::string& lines) { WriteFile("/etc/kivoinfo.conf", lines); }
};

TEST_F(FtpTest, ChrootAddDeleteAndEnumerate)
{
    // "Bob" matches the listed "bob" without regard to case, so "ann" is the one name to append.
    // The rewrite also drops the comment and the blank line, which is why three bare names remain.
    WriteFile(SZF_FTP_CHROOT, "bob\n# confined users\n\nzed\n", 0640);
    List add({"ann", "Bob"});
    ASSERT_EQ(KIVOFTPAddChrootUser(add.p), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(ReadFile(SZF_FTP_CHROOT), "bob\nzed\nann\n");
    EXPECT_EQ(Items(add.p), std::vector<std::string>{"ann"}) << "names already listed leave the caller's list";
    EXPECT_EQ(StatOf(SZF_FTP_CHROOT).st_mode & 07777, 0640u) << "the old mode kept";

    // "BOB" removes "bob", and a name that is not in the file does not turn the call into a
    // failure.
    List del({"BOB", "nosuch"});
    ASSERT_EQ(KIVOFTPDeleteChrootUser(del.p), 0);
    EXPECT_EQ(ReadFile(SZF_FTP_CHROOT), "zed\nann\n");

    RemoveAll(SZF_FTP_CHROOT);
    EXPECT_EQ(KIVOFTPDeleteChrootUser(del.p), 0) << "a missing list is success";
    EXPECT_FALSE(FileExists(SZF_FTP_CHROOT));
    List first({"carl"});
    ASSERT_EQ(KIVOFTPAddChrootUser(first.p), 0);
    EXPECT_EQ(ReadFile(SZF_FTP_CHROOT), "carl\n");

    // Local names come back sorted, and the domain name joins them when user homes are enabled. It
    // follows "zed" although C sorts before z: domain names are placed after the local ones, so
    // the list as a whole is in no single order and must carry the unsorted mark. The "#x" line is
    // skipped in both rows.
    WriteFile(SZF_FTP_CHROOT, "zed\nAnn\nCORP\\carl\nbob\n#x\n");
    const struct {
        const char* homes;
        std::vector<std::string> want;
    } cases[] = {{"no", {"Ann", "bob", "zed"}}, {"yes", {"Ann", "bob", "zed", "CORP\\carl"}}};
    for (const auto& c : cases) {
        Settings(std::string("enableduserhome=\"") + c.homes + "\"\n");
        List got;
        EXPECT_EQ(KIVOFTPEnumChrootUser(&got.p), static_cast<int>(c.want.size())) << c.homes;
        EXPECT_EQ(Items(got.p), c.want) << c.homes;
        EXPECT_EQ(got.p->sortMode, KVLIBSZLIST_UNSORTED);
    }
    RemoveAll(SZF_FTP_CHROOT);
    List none;
    EXPECT_EQ(KIVOFTPEnumChrootUser(&none.p), 0);
    EXPECT_EQ(KIVOFTPEnumChrootUser(nullptr), -1);
}

TEST_F(FtpTest, RenameIsOneRewrite)
{
    // Removal and addition go through one call, so there is no moment when the file holds neither
    // name. The new name goes to the end, not to the place of the old one.
    WriteFile(SZF_FTP_CHROOT, "ann\nbob\n");
    List remove({"BOB"});
    List add({"Bobby"});
    ASSERT_EQ(FTPIChrootRewrite(remove.p, &add.p), 0);
    EXPECT_EQ(ReadFile(SZF_FTP_CHROOT), "ann\nBobby\n");

    // A rewrite that cannot be written leaves the old list whole: the user
    // stays confined under the old name rather than not at all.
    WriteFile(SZF_FTP_CHROOT, "ann\nbob\n" + std::string(4000, 'x') + "\n");
    const std::string before = ReadFile(SZF_FTP_CHROOT);
    // The limit is set in a child because it applies to the whole process and would make later
    // writes of the test program fail too. The child exits with 0 when the rewrite returned -1 as
    // it should.
    const int rc = InChild([] {
        // Going past the file size limit raises SIGXFSZ, which kills the process by default.
        // Ignored, it turns into a failed write that the rewrite can report. The new list would
        // need 4011 bytes and the limit is 1024.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {1024, 1024};
        setrlimit(RLIMIT_FSIZE, &rl);
        List r({"bob"}), a({"Bobby"});
        return FTPIChrootRewrite(r.p, &a.p) == -1 ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(SZF_FTP_CHROOT), before);
    // grep -c prints 0 but exits with 1 when nothing matches; "|| true" keeps that from counting
    // as a failed command.
    EXPECT_EQ(RunText("ls /usr/kivo/etc | grep -c 'ftpchroot.conf.' || true"), "0") << "no temporary file left";
}

TEST_F(FtpTest, DeniedAddresses)
{
    const std::string deny =
        "# addresses blocked by hand: keep\n"
        "ALL: 10.0.0.1\n"
        "sshd :  10.0.0.1 : spawn /bin/echo\n"
        "ftpd: host.example\n"
        "in.telnetd:10.0.0.2\n"
        "\n";
    // Three lines hold a numeric address, and the same address under two services is reported
    // twice: the list has one item for each line, not for each address.
    WriteFile(SZF_HOSTS_DENY, deny);
    List got;
    EXPECT_EQ(ConnSecurityDenyIPEnum(&got.p), 3);
    EXPECT_EQ(Items(got.p), (std::vector<std::string>{"10.0.0.1", "10.0.0.1", "10.0.0.2"}))
        << "a host name is no address";

    // tcpdmatch evaluates the file by the rules of TCP wrappers, so it confirms independently of
    // the library that the block holds before the removal and is gone after it.
    EXPECT_EQ(RunText("tcpdmatch in.ftpd 10.0.0.1 2>&1 | grep access"), "access:   denied");
    List del({"10.0.0.1"});
    // The result counts dropped lines, not addresses. The sshd line goes as well, in spite of its
    // wider spacing and its spawn option, while the comment and the blank line survive, unlike in
    // the chroot list.
    EXPECT_EQ(ConnSecurityDenyIPDelete(del.p), 2);
    EXPECT_EQ(ReadFile(SZF_HOSTS_DENY),
              "# addresses blocked by hand: keep\nftpd: host.example\nin.telnetd:10.0.0.2\n\n");
    EXPECT_EQ(RunText("tcpdmatch in.ftpd 10.0.0.1 2>&1 | grep access"), "access:   granted");
    EXPECT_EQ(RunText("tcpdmatch in.telnetd 10.0.0.2 2>&1 | grep access"), "access:   denied");

    // A rewrite through a new file would change the inode, so an equal number shows that the old
    // file was left in place.
    const ino_t ino = StatOf(SZF_HOSTS_DENY).st_ino;
    List other({"10.9.9.9"});
    EXPECT_EQ(ConnSecurityDenyIPDelete(other.p), 0);
    EXPECT_EQ(StatOf(SZF_HOSTS_DENY).st_ino, ino) << "nothing dropped, nothing written";
    // A missing file is an error here for both calls, whereas deleting from a missing chroot list
    // succeeds.
    RemoveAll(SZF_HOSTS_DENY);
    EXPECT_EQ(ConnSecurityDenyIPDelete(other.p), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_EQ(ConnSecurityDenyIPEnum(&got.p), -1);
    EXPECT_TRUE(SyslogContains("ConnSecurityDenyIPEnum"));
}

// The list and the removal read the same lines as entries: a line in
// quotes (trimmed as every setting is), a byte above 0x7F, a last line
// without its end.
TEST_F(FtpTest, DeniedAddressesReadAlikeByListAndRemoval)
{
    // The first and last lines are entries. The second is none because of the \xa0 byte before the
    // address, and the third is a comment. The space after \xa0 and \xe8 also ends the hex escape,
    // which would otherwise swallow following hex digits.
    WriteFile(SZF_HOSTS_DENY, "\"sshd: 10.0.0.3\"\nsshd: \xa0 10.0.0.3\n#\xe8 ALL: 10.0.0.3\nALL: 10.0.0.3");
    List got;
    EXPECT_EQ(ConnSecurityDenyIPEnum(&got.p), 2);
    EXPECT_EQ(Items(got.p), (std::vector<std::string>{"10.0.0.3", "10.0.0.3"}));
    List del({"10.0.0.3"});
    EXPECT_EQ(ConnSecurityDenyIPDelete(del.p), 2);
    EXPECT_EQ(ReadFile(SZF_HOSTS_DENY), "sshd: \xa0 10.0.0.3\n#\xe8 ALL: 10.0.0.3\n");
}

TEST_F(FtpTest, Settings)
{
    // An empty port falls back to 21, "YES" counts like "yes", and the keys left out, such as the
    // download rate, read as 0.
    Settings("ftpport=\"\"\nftpanonymousroot=\"/volume1/pub\"\nftp_trans_ext_ip=\"YES\"\nftpmaxuploadrate=\"250\"\n"
             "ftplowport=\"55536\"\nftphighport=\"55663\"\nftpxferlog=\"yes\"\nftpUserChroot=\"yes\"\n"
             "runftpd=\"yes\"\nftpenablessl=\"both\"\nftpmaxconnperip=\"8\"\n");
    KIVOFTPCONF c;
    ASSERT_EQ(KIVOFTPConfigGet(&c), 0);
    EXPECT_STREQ(c.szPort, "21");
    EXPECT_STREQ(c.szAnonymousRoot, "/volume1/pub");
    EXPECT_EQ(c.bExtIP, 1);
    EXPECT_EQ(c.bFlowControl, 0);
    EXPECT_EQ(c.maxUploadRate, 250);
    EXPECT_EQ(c.maxDownloadRate, 0);
    EXPECT_EQ(c.lowPort, 55536);
    EXPECT_EQ(c.highPort, 55663);
    EXPECT_EQ(c.sslMode, KIVO_FTP_SSL_BOTH);
    EXPECT_EQ(c.maxConnPerIP, 8);
    EXPECT_EQ(c.bXferLog, 1);
    EXPECT_EQ(c.bFXP, 0);
    EXPECT_EQ(c.bUserChroot, 1);

    // FTP must be switched on, or the mode is 0 whatever the other keys say. An unknown word for
    // ftpenablessl also gives 0. When that key is absent or empty ftponlyssl decides: "yes" gives
    // 2, while "no" or no key gives 3.
    const struct {
        std::string lines;
        int mode;
    } tls[] = {
        {"runftpd=\"yes\"\nftpenablessl=\"both\"\n", 3},
        {"runftpd=\"no\"\nftpenablessl=\"both\"\n", 0},
        {"ftpenablessl=\"both\"\n", 0},
        {"runftpd=\"yes\"\nftpenablessl=\"nosecure\"\n", 1},
        {"runftpd=\"yes\"\nftpenablessl=\"onlysecure\"\n", 2},
        {"runftpd=\"yes\"\nftpenablessl=\"sometimes\"\n", 0},
        {"runftpd=\"yes\"\nftponlyssl=\"yes\"\n", 2},
        {"runftpd=\"yes\"\nftpenablessl=\"\"\nftponlyssl=\"no\"\n", 3},
        {"runftpd=\"yes\"\n", 3},
    };
    for (const auto& t : tls) {
        Settings(t.lines);
        ASSERT_EQ(KIVOFTPConfigGet(&c), 0) << t.lines;
        EXPECT_EQ(c.sslMode, t.mode) << t.lines;
    }

    Settings("ftpport=\"2121\"\n");
    ASSERT_EQ(KIVOFTPConfigGet(&c), 0);
    EXPECT_STREQ(c.szPort, "2121");
    Settings("ftpport=\"12345678\"\n");
    EXPECT_EQ(KIVOFTPConfigGet(&c), -1) << "a port of eight characters fails the whole read";
    Settings("ftpanonymousroot=\"/" + std::string(600, 'p') + "\"\n");
    EXPECT_EQ(KIVOFTPConfigGet(&c), -1);
    EXPECT_EQ(KIVOFTPConfigGet(nullptr), -1);
}

TEST_F(FtpTest, TimeoutAndFips)
{
    // The ends 1 and 7200 are accepted; 0 and 9000 fall back to 300 and leave a message. Rows
    // without a message check the seconds alone.
    const struct {
        const char* value;  // NULL: no key
        int seconds;
        const char* logged;
    } timeouts[] = {{nullptr, 300, nullptr},
                    {"0", 300, "FTP timeout setting 0 is out of range"},
                    {"9000", 300, "FTP timeout setting 9000 is out of range"},
                    {"7200", 7200, nullptr},
                    {"1", 1, nullptr}};
    for (const auto& t : timeouts) {
        ClearSyslog();
        Settings(t.value ? std::string("ftptimeout=\"") + t.value + "\"\n" : "");
        EXPECT_EQ(KIVOFTPTimeoutGet(), t.seconds) << (t.value ? t.value : "none");
        if (t.logged) {
            EXPECT_TRUE(SyslogContains(t.logged)) << t.logged;
        }
    }
    const struct {
        const char* lines;
        int fips;
    } fips[] = {{"ftp_enable_fips=\"yes\"\n", 1}, {"ftp_enable_fips=\"YES\"\n", 1}, {"ftp_enable_fips=\"no\"\n", 0},
                {"", 0}};
    for (const auto& f : fips) {
        Settings(f.lines);
        EXPECT_EQ(KIVOFTPIsFipsEnabled(), f.fips) << f.lines;
    }
    // A value too long to be read gives -1, which keeps a failed read apart from a plain "no".
    Settings("ftp_enable_fips=\"" + std::string(40, 'y') + "\"\n");
    EXPECT_EQ(KIVOFTPIsFipsEnabled(), -1);
}

TEST_F(FtpTest, SftpSettings)
{
    // A port of 0 or none becomes 22. The port is read even when the service is off, as the "2222"
    // rows show.
    const struct {
        std::string lines;
        int enabled, port;
    } cases[] = {
        {"runsftp=\"YES\"\n", 1, 22},
        {"runsftp=\"yes\"\nsftpPort=\"0\"\n", 1, 22},
        {"runsftp=\"no\"\nsftpPort=\"2222\"\n", 0, 2222},
        {"sftpPort=\"2222\"\n", 0, 2222},
    };
    for (const auto& c : cases) {
        Settings(c.lines);
        KIVOSFTPCONF conf{};
        ASSERT_EQ(KIVOSFTPConfigGet(KIVO_SFTP_CONF_SETTINGS, &conf), 0) << c.lines;
        EXPECT_EQ(conf.bEnabled, c.enabled) << c.lines;
        EXPECT_EQ(conf.port, c.port) << c.lines;
        EXPECT_EQ(conf.szAnonymousRoot, nullptr) << "an empty anonymous root is none";
        EXPECT_EQ(conf.pChrootUsers, nullptr) << "not asked for";
        KIVOSFTPConfigFree(&conf);
    }
    Settings("ftpanonymousroot=\"/volume1/pub\"\nftpanonymouslogin=\"yes\"\nftpxferlog=\"yes\"\nftpUserChroot=\"yes\"\n");
    WriteFile(SZF_FTP_CHROOT, "bob\nann\n");
    KIVOSFTPCONF conf{};
    // The second flag asks for the chroot users too, and they arrive sorted although the file has
    // bob first.
    ASSERT_EQ(KIVOSFTPConfigGet(KIVO_SFTP_CONF_SETTINGS | KIVO_SFTP_CONF_CHROOT, &conf), 0);
    EXPECT_STREQ(conf.szAnonymousRoot, "/volume1/pub");
    EXPECT_EQ(conf.bAnonymousLogin, 1);
    EXPECT_EQ(conf.bXferLog, 1);
    EXPECT_EQ(conf.bUserChroot, 1);
    EXPECT_EQ(Items(conf.pChrootUsers), (std::vector<std::string>{"ann", "bob"}));
    // Freeing resets the pointers, so the same structure can be filled or freed again without
    // touching released memory.
    KIVOSFTPConfigFree(&conf);
    EXPECT_EQ(conf.szAnonymousRoot, nullptr);
    EXPECT_EQ(conf.pChrootUsers, nullptr);
    KIVOSFTPConfigFree(nullptr);

    // The SFTP reader depends on the FTP settings, so an overlong FTP port makes it fail although
    // no SFTP key is wrong.
    Settings("ftpport=\"12345678\"\n");
    EXPECT_EQ(KIVOSFTPConfigGet(KIVO_SFTP_CONF_SETTINGS, &conf), -1);
    EXPECT_TRUE(SyslogContains("Failed to get ftp config."));
    EXPECT_EQ(KIVOSFTPConfigGet(KIVO_SFTP_CONF_SETTINGS, nullptr), -1);
    EXPECT_TRUE(SyslogContains("bad parameters"));
}

TEST_F(FtpTest, SftpRunningByPort)
{
    // The port decides which process has to be running: with port 22 an sshd is enough, with 2222
    // it is not.
    NamedHelper sshd("sshd", "sshd");
    const struct {
        std::string lines;
        int running;
    } withSshd[] = {{"", 0}, {"runsftp=\"no\"\n", 0}, {"runsftp=\"yes\"\n", 1}, {"runsftp=\"yes\"\nsftpPort=\"2222\"\n", 0}};
    for (const auto& c : withSshd) {
        Settings(c.lines);
        EXPECT_EQ(KIVOFTPSftpIsRunning(), c.running) << c.lines;
    }
    // Once a process named sftpd exists, the same port 2222 counts as running.
    NamedHelper sftpd("sftpd", "sftpd");
    Settings("runsftp=\"yes\"\nsftpPort=\"2222\"\n");
    EXPECT_EQ(KIVOFTPSftpIsRunning(), 1);
    // Both helpers are still in scope, so the 0 comes from the unreadable settings and not from a
    // missing process.
    Settings("runsftp=\"yes\"\nftpport=\"12345678\"\n");
    EXPECT_EQ(KIVOFTPSftpIsRunning(), 0) << "settings that cannot be read";
}

}  // namespace
}  // namespace kivo::test

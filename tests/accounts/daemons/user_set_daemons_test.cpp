// Debian's file servers read what the user set writes: Samba's smbd checks
// the SMB hashes of smbpasswd, vsftpd the MD5-crypt hashes of shadow (through
// PAM) and the chroot list. Each test has a network of its own, only its
// loopback; the daemons run in the foreground and are ended by pid.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_ftp.h"
#include "kivo_user.h"
#include "kivo_user_set.h"
#include "kvlib_szlist.h"
#include "kvlib_error.h"
#include "kvlib_mresult.h"

namespace kivo::test {
namespace {

// A daemon started in its own process group, ended with it.
class Daemon {
public:
    // Takes argv by value because the pointers given to execv point into these strings, which must
    // stay alive and writable until the exec. execv searches no PATH, so argv[0] must be a full
    // path.
    explicit Daemon(std::vector<std::string> argv)
    {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            std::vector<char*> a;
            for (std::string& s : argv)
                a.push_back(s.data());
            a.push_back(nullptr);
            execv(a[0], a.data());
            // Leaves the child without running the test program's exit handlers or the rest of the
            // test. The parent is not told: a daemon that could not be executed shows up as
            // Listening timing out.
            _exit(127);
        }
    }
    ~Daemon()
    {
        // After a failed fork pid_ is -1: the first kill below would then go to process 1, and the
        // second to every process the caller may signal.
        if (pid_ <= 0)
            return;
        // The group signal reaches the daemon's workers too. The child may not have reached
        // setpgid yet, and then there is no such group, so the next line signals the pid itself.
        kill(-pid_, SIGTERM);
        kill(pid_, SIGTERM);
        // Blocks until the daemon is gone, so its port and pid are free when the destructor
        // returns.
        waitpid(pid_, nullptr, 0);
    }
    // A copy would signal and reap the same pid a second time, when it may already belong to
    // another process.
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    // Says just that the fork worked; whether the server came up is for Listening to find out.
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Sets one user: a new one (old nullptr) or a change; password nullptr keeps it.
int SetUser(const char* old, const char* name, const char* passwd)
{
    PKIVOUSER u = nullptr;
    if (KIVOUserAlloc(&u, name, passwd ? passwd : "", -1, -1, "", "", "/bin/sh", -1, 0, "") != 0)
        return -1;
    // The null has to be put in after the allocation, which was given an empty string: what
    // reaches KIVOUserSetOne must be a missing password, not an empty one.
    if (!passwd)
        u->szPasswd = nullptr;
    PKVLIBMRESULT r = KVLIBCMResultAlloc();
    const int ret = KIVOUserSetOne(old, u, &r);
    KVLIBCMResultFree(r);
    KIVOUserFree(u);
    return ret;
}

// Waits until something listens on the loopback port (at most 5 s).
bool Listening(int port)
{
    // 100 tries 50 ms apart make up the 5 s. Each try takes a fresh socket, since one whose
    // connect failed cannot be relied on for another.
    for (int i = 0; i < 100; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (fd >= 0)
            close(fd);
        if (ok)
            return true;
        usleep(50000);
    }
    return false;
}

// Folds the client's error output into out, so that a failed login leaves its reason there for the
// assertion messages.
int Client(const std::string& cmd, std::string* out)
{
    return kivo::test::Run(cmd + " 2>&1", out);
}

class UserSetDaemons : public AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        // Read once per process, at the first SetUp. Later tests start from that same text plus
        // one codepage line, without the settings an earlier test appended, such as runsftp.
        static const std::string info = ReadFile("/etc/kivoinfo.conf");
        WriteFile("/etc/kivoinfo.conf", info + "codepage=\"enu\"\n");
        // The servers act as the user: the root's top folder (made private
        // by mkdtemp) must be open to others, as on a device.
        ASSERT_EQ(chmod("/", 0755), 0);
        // Must come before a test forks its daemon, which inherits the namespace. Fixed ports such
        // as 22 and 445 are then free whatever the host runs. A new namespace starts with its
        // loopback down, hence the next step.
        ASSERT_EQ(unshare(CLONE_NEWNET), 0);
        ASSERT_EQ(kivo::test::Run("ip link set lo up"), 0);
    }
};

// The user is made before smbd starts, but the rename and the new password come while it runs, so
// the later logins also show that smbd picks up the rewritten file without a restart.
TEST_F(UserSetDaemons, SambaLetsInTheNewNameAndPasswordOnly)
{
    ASSERT_TRUE(FileExists("/usr/sbin/smbd"));
    const std::string dir = "/tmp/smbtest";
    RemoveAll(dir);
    MustRun("mkdir -p " + dir + "/docs " + dir + "/lock " + dir + "/state " + dir + "/cache " + dir + "/private " +
            dir + "/run " + dir + "/ncalrpc " + dir + "/log && chmod 0777 " + dir + "/docs");
    WriteFile(dir + "/docs/hello.txt", "hello\n");
    // The passdb line points smbd at the very file the user set writes. With "map to guest =
    // never" a bad login is refused; mapped to guest it could look like a success.
    WriteFile(dir + "/smb.conf", "[global]\n"
                                 "\tworkgroup = WORKGROUP\n\tserver role = standalone server\n"
                                 "\tpassdb backend = smbpasswd:" SZF_SMBPASSWD "\n"
                                 "\tinterfaces = lo\n\tbind interfaces only = yes\n\tsmb ports = 445\n"
                                 "\tmap to guest = never\n\tguest account = guest\n\tload printers = no\n\tdisable spoolss = yes\n"
                                 "\tlock directory = /tmp/smbtest/lock\n\tstate directory = /tmp/smbtest/state\n"
                                 "\tcache directory = /tmp/smbtest/cache\n\tprivate dir = /tmp/smbtest/private\n"
                                 "\tpid directory = /tmp/smbtest/run\n\tncalrpc dir = /tmp/smbtest/ncalrpc\n"
                                 "\tlog file = /tmp/smbtest/log/%m\n"
                                 "[docs]\n\tpath = /tmp/smbtest/docs\n\tread only = yes\n");
    ASSERT_EQ(SetUser(nullptr, "carol", "First-pw1"), 0) << std::hex << KVLIBCErrGet();
    // In the foreground the forked pid stays the server's own, and without a process group of its
    // own smbd stays in the one Daemon made, where the group signal finds its children.
    Daemon smbd({"/usr/sbin/smbd", "--foreground", "--no-process-group", "--debug-stdout",
                 "--configfile=" + dir + "/smb.conf"});
    ASSERT_TRUE(smbd.Started());
    ASSERT_TRUE(Listening(445)) << "smbd does not listen";
    std::string seen;  // the client's last words
    // A login counts when smbclient succeeds and the listing shows the marker file, so the share
    // was really read. The password goes through a file of mode 0600, not the command line.
    auto login = [&](const char* user, const char* pw) {
        WriteFile(dir + "/auth", std::string("username = ") + user + "\npassword = " + pw + "\ndomain = WORKGROUP\n",
                  0600);
        const int rc = Client("smbclient //127.0.0.1/docs -s " + dir + "/smb.conf -A " + dir + "/auth -c ls", &seen);
        return rc == 0 && seen.find("hello.txt") != std::string::npos;
    };
    EXPECT_TRUE(login("carol", "First-pw1")) << seen;
    // Shows that login can fail at all, without which the refusals further down would prove
    // nothing.
    EXPECT_FALSE(login("carol", "wrong")) << seen;

    // No password is given, so the stored hashes have to be carried over. They can be: an NT hash
    // is made from the password alone, not from the user name.
    ASSERT_EQ(SetUser("carol", "carla", nullptr), 0) << std::hex << KVLIBCErrGet();
    EXPECT_TRUE(login("carla", "First-pw1")) << "the hashes go with the new name: " << seen;
    EXPECT_FALSE(login("carol", "First-pw1")) << seen;

    ASSERT_EQ(SetUser("carla", "carla", "Second-pw2"), 0) << std::hex << KVLIBCErrGet();
    EXPECT_TRUE(login("carla", "Second-pw2")) << seen;
    EXPECT_FALSE(login("carla", "First-pw1")) << seen;
}

TEST_F(UserSetDaemons, VsftpdLetsTheRenamedUserInConfined)
{
    ASSERT_TRUE(FileExists("/usr/sbin/vsftpd"));
    const std::string dir = "/tmp/ftptest";
    RemoveAll(dir);
    RemoveAll(SZ_USER_HOMES_DIR);
    MustRun("mkdir -p " + dir + "/empty " SZ_USER_HOMES_DIR);
    // Comes before dave is made: the test itself creates just the folder of homes, yet puts a file
    // into his home right after SetUser.
    WriteFile("/etc/kivoinfo.conf", ReadFile("/etc/kivoinfo.conf") + "userHomeEnable=\"yes\"\n");
    WriteFile("/etc/pam.d/kivoftp", "auth required pam_unix.so nodelay\naccount required pam_unix.so\n"
                                    "session required pam_permit.so\n");
    // With chroot_local_user=NO the list names the users who are confined; with YES it would name
    // the exceptions. allow_writeable_chroot is needed because vsftpd otherwise refuses a session
    // whose new root the user can write to.
    WriteFile(dir + "/vsftpd.conf", "listen=YES\nlisten_address=127.0.0.1\nlisten_port=2121\nbackground=NO\n"
                                    "local_enable=YES\nanonymous_enable=NO\npam_service_name=kivoftp\n"
                                    "chroot_local_user=NO\nchroot_list_enable=YES\n"
                                    "chroot_list_file=" SZF_FTP_CHROOT "\nallow_writeable_chroot=YES\n"
                                    "secure_chroot_dir=/tmp/ftptest/empty\nseccomp_sandbox=NO\n"
                                    "isolate=NO\nisolate_network=NO\ncheck_shell=NO\npasv_address=127.0.0.1\n"
                                    "nopriv_user=guest\ndelay_failed_login=0\npasv_min_port=30000\npasv_max_port=30100\nxferlog_enable=NO\n");
    ASSERT_EQ(SetUser(nullptr, "dave", "Ftp-pw1"), 0) << std::hex << KVLIBCErrGet();
    // Written under the old name and looked for under the new one: dan's listing shows it if the
    // home followed the rename.
    WriteFile(SZ_USER_HOMES_DIR "/dave/inside.txt", "in\n");
    PKVLIBSZLIST chroot = KVLIBCSzListAlloc(1024);
    // In capitals on purpose: the entry must still be taken for dave's, so that the rename leaves
    // exactly "dan" in the list.
    KVLIBCSzListPush(&chroot, "DAVE");
    ASSERT_EQ(KIVOFTPAddChrootUser(chroot), 0);
    KVLIBCSzListFree(chroot);

    ASSERT_EQ(SetUser("dave", "dan", nullptr), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(ReadFile(SZF_FTP_CHROOT), "dan\n");
    Daemon vsftpd({"/usr/sbin/vsftpd", dir + "/vsftpd.conf"});
    ASSERT_TRUE(vsftpd.Started());
    ASSERT_TRUE(Listening(2121)) << "vsftpd does not listen";
    std::string seen;
    auto listRoot = [&](const char* user, const char* pw) {
        WriteFile(dir + "/netrc", std::string("machine 127.0.0.1 login ") + user + " password " + pw + "\n", 0600);
        // The %2F makes curl change to the absolute top folder as the session sees it. For a
        // confined user that is the home; for an unconfined one it is the device's root, where
        // "etc" would show. Without it curl would list the login folder, which is the home in both
        // cases.
        return Client("curl -sS --netrc-file " + dir + "/netrc ftp://127.0.0.1:2121/%2F/", &seen);
    };
    EXPECT_EQ(listRoot("dan", "Ftp-pw1"), 0) << seen;
    EXPECT_NE(seen.find("inside.txt"), std::string::npos) << "the top folder is the home: " << seen;
    EXPECT_EQ(seen.find("etc"), std::string::npos) << seen;
    EXPECT_NE(listRoot("dave", "Ftp-pw1"), 0) << seen;
    EXPECT_NE(listRoot("dan", "wrong"), 0) << seen;
}

TEST_F(UserSetDaemons, SshdOnPort22IsTheRunningSftpAndTakesTheNewPassword)
{
    ASSERT_TRUE(FileExists("/usr/sbin/sshd"));
    const std::string dir = "/tmp/sshtest";
    RemoveAll(dir);
    // sshd does not start unless its privilege separation folder exists and is closed to writing
    // by others.
    MustRun("mkdir -p " + dir + " /run/sshd && chmod 0755 /run/sshd");
    MustRun("ssh-keygen -q -t ed25519 -N '' -f " + dir + "/hostkey");
    // With UsePAM off sshd checks the password against the shadow hash itself, and internal-sftp
    // needs no separate server program.
    WriteFile(dir + "/sshd_config", "Port 22\nListenAddress 127.0.0.1\nHostKey " + dir + "/hostkey\nPidFile " + dir +
                                        "/sshd.pid\nUsePAM no\nPasswordAuthentication yes\n"
                                        "KbdInteractiveAuthentication no\nPermitRootLogin no\n"
                                        "Subsystem sftp internal-sftp\n");
    WriteFile("/etc/kivoinfo.conf", ReadFile("/etc/kivoinfo.conf") + "runsftp=\"yes\"\n");
    ASSERT_EQ(SetUser(nullptr, "erin", "Ssh-pw1"), 0) << std::hex << KVLIBCErrGet();
    ASSERT_EQ(SetUser("erin", "erin", "Ssh-pw2"), 0) << std::hex << KVLIBCErrGet();
    // runsftp is already "yes" here and the answer is still 0, so the setting alone does not count
    // as running.
    EXPECT_EQ(KIVOFTPSftpIsRunning(), 0);
    // sshd's own unprivileged account, which no device has.
    WriteFile(SZF_PASSWD, ReadFile(SZF_PASSWD) + "sshd:x:999:65534::/run/sshd:/usr/sbin/nologin\n");
    std::string seen;
    {
        // The inner block ends the server: leaving it runs the destructor, which signals and reaps
        // sshd before the last check below.
        Daemon sshd({"/usr/sbin/sshd", "-D", "-f", dir + "/sshd_config"});
        ASSERT_TRUE(sshd.Started());
        ASSERT_TRUE(Listening(22)) << "sshd does not listen";
        EXPECT_EQ(KIVOFTPSftpIsRunning(), 1);
        // The password comes from an askpass program, never an argument.
        auto login = [&](const char* pw) {
            // The script wraps the password in single quotes, so a password given here must not
            // contain one.
            WriteFile(dir + "/askpass", std::string("#!/bin/sh\necho '") + pw + "'\n", 0700);
            // setsid takes the terminal away from ssh, and -w waits and passes on its exit status.
            // That status is 0 when the login worked and "true" ran; a single prompt makes a wrong
            // password fail at once.
            return kivo::test::Run("SSH_ASKPASS=" + dir + "/askpass SSH_ASKPASS_REQUIRE=force setsid -w ssh -n "
                                   "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
                                   "-o PreferredAuthentications=password -o NumberOfPasswordPrompts=1 "
                                   "erin@127.0.0.1 true 2>&1",
                                   &seen);
        };
        EXPECT_EQ(login("Ssh-pw2"), 0) << seen;
        EXPECT_NE(login("Ssh-pw1"), 0) << seen;
    }
    // The connection's own sshd processes end a moment after the server.
    EXPECT_TRUE(WaitUntil([] { return KIVOFTPSftpIsRunning() == 0; })) << "ended by pid";
}

}  // namespace
}  // namespace kivo::test

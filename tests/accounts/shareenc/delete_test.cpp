/*
 * Tests KIVOShareDelete, which takes a list of names and reports one code for each beside its
 * overall result. With clean set, a share's folder is first moved into @tmp on its volume under a
 * name ending in the time, and a detached rm removes it later; without it the folder stays. The
 * fixture puts a recording script in place of rm and installs a plug-in that logs its arguments,
 * so the cases can check what was started and in which state. As the removal runs in the
 * background, its effects are waited for.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kivo_share_delete.h"
#include "kvlib_error.h"
#include "storage_fixture.h"
#include "enc_fixture.h"

using namespace kivo::test;

namespace {

// Owns one result block for a case. KIVOShareDelete gets the address of p, and the destructor
// frees whatever p holds by then. Pass it by reference, since a copy would free the same block
// twice.
struct MResult {
    PKVLIBMRESULT p = KVLIBCMResultAlloc();
    ~MResult() { KVLIBCMResultFree(p); }
    std::vector<int> Codes() const { return std::vector<int>(p->coreError, p->coreError + p->nItems); }
};

int Delete(std::vector<const char*> names, int clean, MResult& r)
{
    return KIVOShareDelete(const_cast<char**>(names.data()), static_cast<int>(names.size()), clean, &r.p);
}

bool IsDir(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> Lines(const std::string& file)
{
    std::vector<std::string> out;
    if (!FileExists(file))
        return out;
    const std::string t = ReadFile(file);
    // Only text that ends in a newline counts as a line: "a\nb" gives just a.
    for (size_t pos = 0, nl; (nl = t.find('\n', pos)) != std::string::npos; pos = nl + 1)
        out.push_back(t.substr(pos, nl - pos));
    return out;
}

// Waits for the background removal to finish with the folder (a loaded
// machine may take its time; the wait ends as soon as it is gone).
bool Gone(const std::string& path)
{
    // 1200 tries at 50 ms each give the removal up to a minute.
    for (int i = 0; i < 1200; ++i) {
        if (::access(path.c_str(), F_OK) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The removals of folders put aside, once the detached rm has started.
std::vector<std::string> AsideRemovals()
{
    std::vector<std::string> out;
    // The first try does not wait, so 100 tries last just under five seconds. Only lines naming a
    // path in @tmp count, because the script records every other call of rm too.
    for (int i = 0; i < 100 && out.empty(); ++i) {
        if (i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const auto& l : Lines("/tmp/fake.rm.args"))
            if (l.find("/@tmp/") != std::string::npos)
                out.push_back(l);
    }
    return out;
}

class ShareDelete : public EncTest {
protected:
    void SetUp() override
    {
        EncTest::SetUp();
        // The full name is needed because a bare Run would find GoogleTest's own private Test::Run
        // first.
        kivo::test::Run("rm -rf /volume1/a /volume1/c /volume1/iso /volume1/@tmp /tmp/plugins.*");
        for (const char* d : {"/volume1/a", "/volume1/c", "/volume1/iso"})
            ::mkdir(d, 0777);
        WriteFile("/volume1/a/file", "data of a");
        WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public") + ShareSection("a", "/volume1/a") +
                  ShareSection("c", "/volume1/c") + ShareSection("iso", "/volume1/iso"));
        // Debian's rm behind a recorder, to count the removals.
        if (!FileExists("/usr/bin/rm.debian"))
            WriteFile("/usr/bin/rm.debian", ReadFile("/usr/bin/rm"), 0755);
        ::unlink("/usr/bin/rm");
        // exec hands over to the real rm with the arguments unchanged, so files are still removed
        // while each call leaves one line.
        WriteFile("/usr/bin/rm", "#!/bin/sh\necho \"$*\" >> /tmp/fake.rm.args\nexec /usr/bin/rm.debian \"$@\"\n", 0755);
        RemoveAll("/tmp/fake.rm.args");
        const std::string plugin = "/usr/libexec/share_delete/log";
        // The script answers the version query and exits before it logs, so plugins.log holds only
        // the --pre and --post calls. It prints the first two shares; a variable that is not set
        // comes out empty.
        WriteFile(plugin,
                  "#!/bin/sh\nif [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
                  "echo \"$1 $NITEMS $CLEAN_DATA $RESULT|$SHARE_NAME_1|$SHARE_PATH_1|$SHARE_STATUS_1|$SHARE_OP_RESULT_1"
                  "|$SHARE_NAME_2|$SHARE_PATH_2|$SHARE_STATUS_2|$SHARE_OP_RESULT_2\" >> /tmp/plugins.log\n",
                  0755);
        ::chmod(plugin.c_str(), 0755);
    }
    void TearDown() override
    {
        RemoveAll("/usr/libexec/share_delete");
        ::unlink("/usr/bin/rm");
        // Puts the real program back, or whatever runs next on this root would still go through
        // the recorder.
        WriteFile("/usr/bin/rm", ReadFile("/usr/bin/rm.debian"), 0755);
    }
    static bool InCache(const char* name) { return Get(name) != nullptr; }
    static ShareRec Get(const char* name)
    {
        PKIVOSHARE p = nullptr;
        // The record is freed on this path too, in case a failed call has left one in p.
        if (KIVOShareGet(name, &p) != 0) {
            KIVOShareFree(p);
            return nullptr;
        }
        return ShareRec(p);
    }
};

TEST_F(ShareDelete, BadArguments)
{
    MResult r;
    char* one[] = {const_cast<char*>("a")};
    EXPECT_EQ(KIVOShareDelete(nullptr, 1, 1, &r.p), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOShareDelete(one, -1, 1, &r.p), -1);
    EXPECT_EQ(KIVOShareDelete(one, 1, 1, nullptr), -1);
    // The caller has to allocate the result: a pointer to null is refused just as a null pointer
    // is.
    PKVLIBMRESULT none = nullptr;
    EXPECT_EQ(KIVOShareDelete(one, 1, 1, &none), -1);
    // An empty list is a success that touches nothing.
    EXPECT_EQ(KIVOShareDelete(one, 0, 1, &r.p), 0);
    EXPECT_TRUE(InCache("a"));
}

TEST_F(ShareDelete, NothingFoundRunsNoPlugin)
{
    MResult r;
    // The overall result is -1 because no name could be deleted; the codes tell the empty name
    // from the unknown one.
    EXPECT_EQ(Delete({"", "nosuch"}, 1, r), -1);
    EXPECT_EQ(r.Codes(), (std::vector<int>{ERR_BAD_PARAMETERS, ERR_SHARE_NOT_FOUND}));
    EXPECT_FALSE(FileExists("/tmp/plugins.log"));
}

// Two shares put aside in "@tmp" and removed by one detached rm; a missing
// one keeps its code and shows in the plug-ins' arguments as a bare name.
TEST_F(ShareDelete, CleanDataPutsFoldersAsideForOneRemoval)
{
    MResult r;
    const long before = time(nullptr);
    // One deleted share is enough for 0, so the failure of b shows only in its own code.
    EXPECT_EQ(Delete({"a", "b", "c"}, 1, r), 0);
    EXPECT_EQ(r.Codes(), (std::vector<int>{0, ERR_SHARE_NOT_FOUND, 0}));
    EXPECT_FALSE(InCache("a"));
    EXPECT_FALSE(InCache("c"));
    EXPECT_TRUE(InCache("public"));
    const std::string conf = ReadFile(SZF_SHARE_CONF);
    EXPECT_EQ(conf.find("[a]"), std::string::npos);
    EXPECT_NE(conf.find("[public]"), std::string::npos);
    EXPECT_FALSE(FileExists("/volume1/a"));
    const std::vector<std::string> removals = AsideRemovals();
    ASSERT_EQ(removals.size(), 1u);
    const std::string& rm = removals[0];
    // rfind with position 0 tests for a prefix. The path of a starts after the four characters of
    // "-rf " and ends at the next space, where the path of c follows.
    ASSERT_EQ(rm.rfind("-rf /volume1/@tmp/a.", 0), 0u) << rm;
    const size_t sp = rm.find(' ', 4);
    const std::string asideA = rm.substr(4, sp - 4);
    // The number after the last dot is the time of the move in seconds, so it cannot lie before
    // the start of this case.
    EXPECT_GE(std::stol(asideA.substr(asideA.rfind('.') + 1)), before);
    EXPECT_EQ(rm.substr(sp + 1).rfind("/volume1/@tmp/c.", 0), 0u) << rm;
    EXPECT_TRUE(Gone(asideA));
    // The numbers are the item count, the clean flag and the result. In --pre a still carries
    // 0x2A00 and in --post it is 0, while b has its lookup error in both and no path.
    EXPECT_EQ(Lines("/tmp/plugins.log"),
              (std::vector<std::string>{
                  "--pre 3 1 0|a|/volume1/a|normal|0x2A00|b||normal|0x1400",
                  "--post 3 1 0|a|/volume1/a|normal|0x0000|b||normal|0x1400",
              }));
}

// A delete stopped before its removal started left the folder put aside:
// the next delete of the share finishes it, whether smb.conf still lists
// the share (its folder gone) or no longer does. Other names' folders and
// a move's staging copy (no time in its name) stay.
TEST_F(ShareDelete, AnotherDeleteRemovesWhatAStoppedOneLeftAside)
{
    // Builds what a stopped delete leaves behind: smb.conf still lists a, but its folder already
    // lies in @tmp.
    MustRun("mkdir -p /volume1/@tmp && mv /volume1/a /volume1/@tmp/a.1700000000");
    MResult r;
    EXPECT_EQ(Delete({"a"}, 1, r), 0);
    EXPECT_EQ(r.Codes(), (std::vector<int>{0}));
    EXPECT_FALSE(InCache("a"));
    EXPECT_EQ(ReadFile(SZF_SHARE_CONF).find("[a]"), std::string::npos);
    EXPECT_TRUE(Gone("/volume1/@tmp/a.1700000000"));

    // Only the name, a dot and digits match. Two folders fit old; the others differ in the name,
    // have no suffix or have one that is no number.
    for (const char* d : {"old.1700000001", "old.1700000002", "older.1700000003", "old", "old.x1"})
        WriteFile(std::string("/volume1/@tmp/") + d + "/f", d);
    RemoveAll("/tmp/plugins.log");
    MResult r2;
    // There is no share called old, yet finishing the removal of its folders counts as success
    // with code 0.
    EXPECT_EQ(Delete({"old"}, 1, r2), 0);
    EXPECT_EQ(r2.Codes(), (std::vector<int>{0}));
    EXPECT_TRUE(Gone("/volume1/@tmp/old.1700000001"));
    EXPECT_TRUE(Gone("/volume1/@tmp/old.1700000002"));
    for (const char* d : {"older.1700000003", "old", "old.x1"})
        EXPECT_EQ(ReadFile(std::string("/volume1/@tmp/") + d + "/f"), d);
    EXPECT_FALSE(FileExists("/tmp/plugins.log")) << "no share was there to run plug-ins for";

    // Keeping the data, nothing set aside is looked for.
    WriteFile("/volume1/@tmp/gone.1700000004/f", "kept");
    MResult r3;
    EXPECT_EQ(Delete({"gone"}, 0, r3), -1);
    EXPECT_EQ(r3.Codes(), (std::vector<int>{ERR_SHARE_NOT_FOUND}));
    EXPECT_EQ(ReadFile("/volume1/@tmp/gone.1700000004/f"), "kept");
}

TEST_F(ShareDelete, KeepDataLeavesTheFolder)
{
    MResult r;
    EXPECT_EQ(Delete({"a"}, 0, r), 0);
    EXPECT_EQ(r.Codes(), (std::vector<int>{0}));
    EXPECT_FALSE(InCache("a"));
    EXPECT_EQ(ReadFile("/volume1/a/file"), "data of a");
    // Nothing is moved when the data are kept, so @tmp is not created either.
    EXPECT_FALSE(IsDir("/volume1/@tmp"));
}

TEST_F(ShareDelete, FtpRootAndUsbDestinationFollow)
{
    WriteFile("/etc.defaults/kivoinfo.conf", "usbcopy=\"yes\"\nsdcopy=\"no\"\n");
    // The FTP root is written as A while the share is a, so the match must ignore letter case.
    // Both FTP keys are then reset, and the USB copy folder falls back to public.
    WriteFile("/etc/kivoinfo.conf",
              "ftpanonymousroot=\"A\"\nftpanonymouschroot=\"yes\"\nusbcopyfolder=\"a\"\n");
    MResult r;
    EXPECT_EQ(Delete({"a"}, 1, r), 0);
    const std::string info = ReadFile("/etc/kivoinfo.conf");
    EXPECT_NE(info.find("ftpanonymousroot=\"\"\n"), std::string::npos) << info;
    EXPECT_NE(info.find("ftpanonymouschroot=\"no\"\n"), std::string::npos) << info;
    EXPECT_NE(info.find("usbcopyfolder=\"public\"\n"), std::string::npos) << info;
    EXPECT_EQ(r.p->pluginError, 0);
}

TEST_F(ShareDelete, MountBelowThatStaysKeepsTheShare)
{
    ::mkdir("/volume1/iso/disc", 0777);
    ProcFileBind mounts("/proc/mounts", "/dev/loop9 /volume1/iso/disc iso9660 ro 0 0\n");
    ASSERT_TRUE(mounts.ok());
    // No kivomount on this root: the ISO cannot be unmounted.
    RemoveAll("/usr/kivo/bin/kivomount");
    MResult r;
    // The mount holds back only iso; a is still deleted, which makes the overall result 0.
    EXPECT_EQ(Delete({"iso", "a"}, 1, r), 0);
    EXPECT_EQ(r.Codes(), (std::vector<int>{ERR_SHARE_MOUNT_POINTS, 0}));
    EXPECT_TRUE(InCache("iso"));
    EXPECT_NE(ReadFile(SZF_SHARE_CONF).find("[iso]"), std::string::npos);
    EXPECT_TRUE(IsDir("/volume1/iso/disc"));
}

TEST_F(ShareDelete, EncryptedShareLosesItsKeysOnlyWithIt)
{
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_KEY_SAVE, Request("sec", "pw", SHARE_ENC_MODE_PLAIN).get()), 0);
    kivo::test::Run("rm -rf /volume1/sec /volume1/@sec@");
    ::mkdir("/volume1/@sec@", 0777);
    WriteFile("/volume1/@sec@/ENCNAME", "cipher");
    WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public") +
              ShareSection("sec", "/volume1/sec", "\tencryption=show\n"));
    // The folder cannot be put aside (a read-only @tmp in the way): the data
    // go back beside the folder and the keys stay.
    WriteFile("/volume1/@tmp", "not a folder");
    MResult r;
    // @tmp is a plain file here, so nothing can be moved below it and the delete must undo its
    // steps. Losing the keys now would leave the cipher files unreadable.
    EXPECT_EQ(Delete({"sec"}, 1, r), -1);
    EXPECT_NE(r.Codes()[0], 0);
    EXPECT_TRUE(InCache("sec"));
    EXPECT_EQ(ReadFile("/volume1/@sec@/ENCNAME"), "cipher");
    EXPECT_EQ(KeyDir().size(), 2u);

    // With the obstacle gone, the same call succeeds and takes the cipher folder and both key
    // files with it.
    RemoveAll("/volume1/@tmp");
    MResult r2;
    EXPECT_EQ(Delete({"sec"}, 1, r2), 0);
    EXPECT_FALSE(InCache("sec"));
    EXPECT_FALSE(IsDir("/volume1/@sec@"));
    EXPECT_TRUE(KeyDir().empty());
}

TEST_F(ShareDelete, FailedDumpStartsNoRemoval)
{
    ASSERT_TRUE(InCache("a"));
    // Writes past 64 bytes fail in the child: the new smb.conf cannot be written.
    const int rc = InChild([] {
        // By default SIGXFSZ would kill the process at the limit; ignored, it lets the write fail
        // with an error instead. The limit stays in the child, so the test process can still write
        // files.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {64, 64};
        setrlimit(RLIMIT_FSIZE, &lim);
        MResult r;
        const int result = Delete({"a"}, 1, r);
        return result == -1 && r.Codes() == std::vector<int>{0x2A00} ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_NE(ReadFile(SZF_SHARE_CONF).find("[a]"), std::string::npos);
    // The removal may start only after the new smb.conf is written, or a share still listed there
    // would lose its data.
    for (const auto& l : Lines("/tmp/fake.rm.args"))
        EXPECT_EQ(l.find("/@tmp/"), std::string::npos) << l;
}

}  // namespace

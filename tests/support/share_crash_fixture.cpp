/*
 * Prepares shares for tests that kill an operation before each of its changes, and checks what is
 * left. SweepAndRetry drives this: after a kill it has the data checked, calls the same operation
 * again and has the end state checked. Reset lays the shares "data" and "public" anew;
 * LayShareEntries and MissingShareEntries work from the same list of files, but name the links and
 * the pipe separately, so those must be changed in both. The Expect methods compare the
 * configuration, the share records, the mounts and the folders, and report failures without ending
 * the test.
 */
#include "share_crash_fixture.h"

#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "devroot.h"
#include "kivo_share_delete.h"
#include "kivo_share_enc.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"

namespace kivo::test {
namespace {

const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"a.txt", "alpha"},
    {"d1/b.bin", std::string(70000, 'b')},
    {"d1/d2/c.txt", "charlie"},
};

std::string LinkText(const std::string& p)
{
    // readlink writes no closing zero; the zeroed buffer and the byte held back supply it. A path
    // that is no link gives "".
    char buf[256] = "";
    return ::readlink(p.c_str(), buf, sizeof buf - 1) > 0 ? buf : "";
}

}  // namespace

void LayShareEntries(const std::string& dir)
{
    for (const auto& [rel, text] : kFiles)
        WriteFile(dir + "/" + rel, text);
    // This link leads into another share, so an operation that follows it instead of keeping it
    // would touch files that ExpectOthersKept checks.
    ASSERT_EQ(::symlink("/volume1/public", (dir + "/out").c_str()), 0);
    ASSERT_EQ(::symlink("d1/d2/c.txt", (dir + "/rel").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0640), 0);
}

std::string MissingShareEntries(const std::string& dir)
{
    std::string missing;
    // Whole contents are compared, so a file cut short counts as missing. Each name is added with
    // a blank before it, and "" means that everything is there.
    for (const auto& [rel, text] : kFiles)
        if (!FileExists(dir + "/" + rel) || ReadFile(dir + "/" + rel) != text)
            missing += " " + rel;
    if (LinkText(dir + "/out") != "/volume1/public")
        missing += " out";
    if (LinkText(dir + "/rel") != "d1/d2/c.txt")
        missing += " rel";
    struct stat st;
    // Only the type is looked at, since opening a pipe without a writer would block.
    if (::lstat((dir + "/pipe").c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
        missing += " pipe";
    return missing;
}

bool IsDir(const std::string& p)
{
    struct stat st;
    // lstat does not follow links, so a link to a folder is not taken for one.
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int SetShare(const char* oldName, const Fields& f)
{
    KIVOSHARE rec = f.Record();
    // Every failure becomes 1, so the answer fits the exit status of the process that runs the
    // operation.
    return KIVOShareSet(oldName, &rec, nullptr) == 0 ? 0 : 1;
}

int DeleteShare(int clean)
{
    PKVLIBMRESULT r = KVLIBCMResultAlloc();
    const char* names[] = {"data"};
    const int rc = KIVOShareDelete(const_cast<char**>(names), 1, clean, &r);
    KVLIBCMResultFree(r);
    return rc == 0 ? 0 : 1;
}

void SweepAndRetry(const std::function<void()>& prepare, const std::function<int()>& op,
                   const std::function<void(const CrashRun&)>& intact,
                   const std::function<void(const CrashRun&)>& done, const PowerCut* power, int atLeast)
{
    const auto started = std::chrono::steady_clock::now();
    const int swept = SweepCrashPoints(prepare, op, [&](int k, const CrashRun& run) {
        SCOPED_TRACE("killed before change " + std::to_string(k) + ": " + run.at);
        // The run got to its end without being killed, so it has to succeed by itself and needs no
        // retry.
        if (!run.killed) {
            EXPECT_EQ(run.exitCode, 0);
            done(run);
            return;
        }
        intact(run);
        // Starts from what the killed run left, with no prepare in between: this is the repair
        // that the sweep is about.
        const CrashRun again = RunToCrashPoint(0, op);
        SCOPED_TRACE("the second call answered " + std::to_string(again.exitCode));
        done(again);
    }, 5000, power);
    // Guards against a sweep that meets hardly any crash points and would pass without having
    // tested much.
    EXPECT_GE(swept, atLeast);
    std::printf("%d crash points in %.1f s\n", swept,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

void ShareCrashTest::SetUp()
{
    // A mount left by an earlier test would hide the real folder from the set-up that follows.
    UnmountAll("/volume1/data");
    ShareSetTest::SetUp();
    PrepareRuns();
}

void ShareCrashTest::PrepareRuns()
{
    HoldToPowerCuts();
    InstallEncryptionStandIns();
    // What each run pays for is the change itself: no plug-in, a program
    // that exits at once for the ACL tool run on every entry, and no second
    // for clients of the file services to see a share forbidden.
    InstantWaits();
    // Written with its namespace because gtest's Test has a member Run that would be found first.
    kivo::test::Run("rm -rf /usr/libexec/share_set /usr/libexec/share_delete");
    ::unlink("/usr/kivo/bin/kivoacltool");
    ASSERT_EQ(::symlink("/bin/true", "/usr/kivo/bin/kivoacltool"), 0);
    Reset();
}

void ShareCrashTest::TearDown()
{
    UnmountAll("/volume1/data");
}

void ShareCrashTest::Reset()
{
    // Must come before the rm, which would otherwise delete through the mount and fail on the busy
    // folder.
    UnmountAll("/volume1/data");
    // The pattern .[!.]* takes hidden entries but leaves out "." and "..".
    kivo::test::Run("rm -rf /volume1/* /volume2/* /volume1/.[!.]* /volume2/.[!.]* " SZD_SHARE_ENC_KEY_DIR);
    WriteFile("/volume1/public/keep.txt", "another share's file");
    LayShareEntries("/volume1/data");
    WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public") +
              ShareSection("data", "/volume1/data"));
    WriteFile("/etc/kivoinfo.conf", "");
}

std::string ShareCrashTest::ConfPath(const std::string& name)
{
    const std::string conf = ReadFile(SZF_SHARE_CONF);
    const size_t at = conf.find("[" + name + "]\n");
    // "" stands for a share that is not in the file, and "?" below for one whose section has no
    // path, so a broken section is not taken for a deleted share.
    if (at == std::string::npos)
        return "";
    // In the last section nothing is found and end is npos, which is larger than any position, so
    // the test on p still holds.
    const size_t end = conf.find("\n[", at + 1);
    const size_t p = conf.find("\tpath=", at);
    if (p == std::string::npos || p > end)
        return "?";
    // "\tpath=" has 6 characters, so "\tpath=/volume1/data\n" gives "/volume1/data".
    return conf.substr(p + 6, conf.find('\n', p) - p - 6);
}

// Reads the path twice, from the file's text and through the library, and reports a failure when
// they differ; a missing share must be missing in both.
std::string ShareCrashTest::AgreedPath(const std::string& name)
{
    const std::string conf = ConfPath(name);
    ShareRec rec = Get(name.c_str());
    EXPECT_EQ(conf, rec ? std::string(rec->szPath) : "") << name;
    return conf;
}

unsigned ShareCrashTest::Status(const std::string& name)
{
    ShareRec rec = Get(name.c_str());
    // A missing share also gives 0, so callers check its path first.
    return rec ? rec->statusFlags : 0;
}

bool ShareCrashTest::Mounted(const std::string& folder)
{
    // The blanks around the folder match the whole mount-point field, so a mount on
    // "/volume1/data/x" does not count for "/volume1/data".
    return RunText("grep -c ' " + folder + " ' /proc/self/mounts") != "0";
}

bool ShareCrashTest::StagingEmpty(const std::string& volume)
{
    // A staging folder that does not exist counts as empty too.
    return RunText("ls -A " + volume + "/@tmp 2>/dev/null").empty();
}

bool ShareCrashTest::AsideGone()
{
    // Asks up to 1200 times with pauses of 50 ms, about a minute, as the removal may outlast the
    // call that started it.
    for (int i = 0; i < 1200; ++i) {
        if (RunText("ls -d /volume1/@tmp/data.* 2>/dev/null").empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void ShareCrashTest::ExpectOthersKept()
{
    EXPECT_EQ(ReadFile("/volume1/public/keep.txt"), "another share's file");
    EXPECT_EQ(AgreedPath("public"), "/volume1/public");
}

void ShareCrashTest::ExpectDeleteWhole()
{
    const std::string at = AgreedPath("data");
    // A share gone from the configuration must have lost its folder as well; one that is still
    // listed must have all its data, in its folder or put aside.
    if (at.empty()) {
        EXPECT_FALSE(FileExists("/volume1/data")) << "the folder of a share that is gone";
        return;
    }
    // Put aside, the data wait for the removal that the next delete finishes.
    const std::string aside = RunText("ls -d /volume1/@tmp/data.* 2>/dev/null");
    EXPECT_EQ(MissingShareEntries(IsDir(at) ? at : aside), "") << aside;
}

void ShareCrashTest::ExpectDeleted(const CrashRun& again)
{
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(AgreedPath("data"), "");
    EXPECT_FALSE(FileExists("/volume1/data"));
    EXPECT_TRUE(AsideGone()) << RunText("ls -A /volume1/@tmp");
    ExpectOthersKept();
}

std::string ShareCrashTest::KeyFile()
{
    return std::string(SZD_SHARE_ENC_KEY_DIR) + "/data";
}

bool ShareCrashTest::KeyHoldsCheckForm()
{
    struct stat st;
    // The two forms of the key file are told apart by size alone; a missing file counts as not in
    // check form.
    return ::stat(KeyFile().c_str(), &st) == 0 && st.st_size == SHARE_ENC_KEY_SIZE_HASHED;
}

void ShareCrashTest::ExpectEncrypted(const CrashRun& again)
{
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(AgreedPath("data"), "/volume1/data");
    // The mask 0xB leaves bit 2 out of the comparison, while ExpectDecrypted uses 0xF and wants
    // all four low bits clear.
    EXPECT_EQ(Status("data") & 0xB, static_cast<unsigned>(KIVO_SHARE_STATUS_ENCRYPTED));
    EXPECT_TRUE(Mounted("/volume1/data"));
    EXPECT_EQ(MissingShareEntries("/volume1/data"), "") << "through the mount";
    EXPECT_EQ(RunText("ls -d /volume1/data_bkp* 2>/dev/null"), "") << "no plain copy is left";
    EXPECT_TRUE(KeyHoldsCheckForm()) << "the key file holds its check form";
    ExpectOthersKept();
}

void ShareCrashTest::ExpectDecrypted(const CrashRun& again)
{
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(AgreedPath("data"), "/volume1/data");
    EXPECT_EQ(Status("data") & 0xF, 0u);
    EXPECT_FALSE(Mounted("/volume1/data"));
    EXPECT_EQ(MissingShareEntries("/volume1/data"), "");
    // Neither the encrypted folder nor the half-made plain one may remain beside the share, and
    // staging must be empty as well.
    EXPECT_FALSE(FileExists("/volume1/@data@"));
    EXPECT_FALSE(FileExists("/volume1/@data@_decrypted"));
    EXPECT_TRUE(StagingEmpty("/volume1"));
    EXPECT_EQ(RunText("ls -A " SZD_SHARE_ENC_KEY_DIR " 2>/dev/null"), "") << "no key is left";
    ExpectOthersKept();
}

}  // namespace kivo::test

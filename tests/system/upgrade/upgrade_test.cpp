// The whole upgrade run of the program on a simulated device of each board:
// the package beside the program, the device's settings, its flash, its
// system disk and its data volume, as the upgrade page starts it.
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/devroot.h"
#include "tests/support/updater_fixture.h"
#include "tools/devsim/flash_image.h"
#include "tools/devsim/package_builder.h"

namespace {

using namespace kivo::test;

// Runs the real updater on a simulated device and judges it by its exit status, its progress
// records, its logs and what is left on the flash. SetUp builds a fresh device and package for the
// board given by the test parameter and records the flash; a test then alters the package, the
// flash, the fault plan or the arguments and calls RunUpgrade. The letter of the last progress
// record tells the stage a run ended in, and a negative number there is the exit code of a
// failure. ExpectFlashUnchanged compares with the recorded state, so a test that alters the flash
// itself must record it again.
const std::string kPkg = "/volume1/upd@te";

// The status starts at -1, which is no exit code of a program. The progress list stays empty when
// no record was seen, so check that before taking its last element.
struct Outcome {
    int status = -1;
    std::vector<std::string> progress;  // every progress record, in order
};

// Runs the updater of the package under strace, which sees every progress
// record as it is written (they overwrite one another in the file). The leak
// checker cannot run under a tracer; the entry's own tests keep it.
Outcome RunUpgrade(const std::string& args = "")
{
    const std::string trace = "/tmp/upgrade.trace";
    // Without this, a run in which strace did not start would be judged by the records of the run
    // before.
    unlink(trace.c_str());
    Outcome o;
    // strace ends with the exit status of the program it traces, so the status is the updater's
    // own. -f follows child processes, and -s 64 keeps strace from shortening strings at its
    // default of 32 characters.
    o.status = Run("cd / && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=pwrite64 -e signal=none -s 64 -o " + trace +
                   " " + kPkg + "/updater " + args + " >/dev/null 2>&1");
    // Accepts only writes at offset 0 of a letter, a number and six blanks. The captured part
    // leaves out the blanks, so a failure appears as "A:-12:".
    const std::regex record(R"re(pwrite64\(\d+, "([APCR]:-?\d+:) {6}", \d+, 0\))re");
    const std::string text = ReadFile(trace);
    for (std::sregex_iterator it(text.begin(), text.end(), record), end; it != end; ++it)
        o.progress.push_back((*it)[1]);
    return o;
}

// Fields of the image directory's 256-byte big-endian entries.
constexpr size_t kFisEntry = 256, kFisBase = 16, kFisSize = 24;

// Takes the four bytes high byte first: FF 84 00 00 gives 0xFF840000. The cast matters, because a
// signed 0x84 would widen to 0xFFFFFF84 and spoil the bytes already gathered. The entry counts
// from 0 and must lie within dir, as the index is not checked.
uint32_t GetEntryField(const std::string& dir, size_t entry, size_t field)
{
    uint32_t v = 0;
    for (size_t b = 0; b < 4; ++b)
        v = v << 8 | static_cast<unsigned char>(dir[entry * kFisEntry + field + b]);
    return v;
}

// Writes the high byte first with shifts of 24, 16, 8 and 0, the reverse of GetEntryField. The
// bytes are replaced in place, so the directory keeps its length.
void PutEntryField(std::string& dir, size_t entry, size_t field, uint32_t v)
{
    for (size_t b = 0; b < 4; ++b)
        dir[entry * kFisEntry + field + b] = static_cast<char>(v >> (24 - 8 * b));
}

// Lets a list of literals stand inside EXPECT_EQ, where the commas of a bare braced list would
// split the macro's arguments.
std::vector<std::string> Records(std::initializer_list<const char*> r)
{
    return {r.begin(), r.end()};
}

}  // namespace

class Upgrade : public ::testing::TestWithParam<bool> {
protected:
    bool junior() const { return GetParam(); }

    void SetUp() override
    {
        // Anything still mounted from an interrupted run is let go before the removal, which would
        // otherwise delete files on the mounted disk.
        UnmountAll("/tmpRoot");
        RemoveAll("/tmpRoot");
        RemoveAll("/volume1");
        RemoveAll("/tmp/update.message");
        RemoveAll("/var/log/kivoupdate.log");
        // The fault plan lies in this folder too, so a plan left by an earlier test goes with it.
        RemoveAll("/.devsim/flash");
        ASSERT_EQ(kivo::test::Run("mkdir -p /initrd /volume1"), 0);

        SystemVersion sys;
        if (junior())
            sys.unique += "_junior";
        WriteSystemVersion("", sys);
        WriteFile("/etc/kivoinfo.conf", "eth0_mtu=\"1500\"\n");
        WriteFile("/proc/sys/kernel/kivo_hw_version", junior() ? "NAS1-PPC-j\n" : "NAS4-PPC\n");
        SetRaidSupport(false);

        // The devsim calls return an error text, and an empty one means success. The flash has to
        // be built before its state is recorded below.
        ASSERT_EQ(devsim::BuildFlash("/", junior() ? devsim::JuniorBoardFlash()
                                                   : devsim::NormalBoardFlash()),
                  "");
        ASSERT_EQ(devsim::ReadFlashState("/", &before_), "");
        beforeBytes_ = devsim::FlashSnapshot("/");

        MakeSystemDiskGeometry(530082, 1000000);
        // Room for the package images and the updater itself, which the migration
        // copy takes along (a sanitizer build of it is some 60 MB).
        disk_ = std::make_unique<SystemPartition>("/dev/sda1", 160);
        ASSERT_TRUE(disk_->ok());

        // The package names the same model as the running system, "_junior" included; otherwise
        // the runs would stop at the model check with code 12.
        spec_.version.unique = sys.unique;
        // Images that fit their partitions, of a seed the flash has not seen.
        spec_.images = devsim::BoardImages(junior(), 42, 512 << 10);
        // The package carries the updater of this build, and RunUpgrade starts it from there.
        spec_.updaterProgram = BuildDir() + "/updater";
        MakePackage(kPkg, spec_);
        ClearSyslog();
    }

    // Mounts are dropped first, so that none still holds the partition when disk_ gives it up.
    // GoogleTest also calls this after a fatal failure in SetUp, when disk_ may still be null;
    // reset allows that.
    void TearDown() override
    {
        UnmountAll("/tmpRoot");
        disk_.reset();
    }

    std::string Log() const { return ReadFile("/var/log/kivoupdate.log"); }

    // Compares twice: the formatted states give a readable difference, and the raw snapshots catch
    // a changed byte that the text does not show. The snapshots go through EXPECT_TRUE so that a
    // failure does not print them whole.
    void ExpectFlashUnchanged() const
    {
        devsim::FlashState now;
        ASSERT_EQ(devsim::ReadFlashState("/", &now), "");
        EXPECT_EQ(devsim::FormatFlashState(now), devsim::FormatFlashState(before_));
        EXPECT_TRUE(devsim::FlashSnapshot("/") == beforeBytes_) << "the flash is not as before the run";
    }

    devsim::FlashState before_;
    std::string beforeBytes_;
    devsim::PackageSpec spec_;
    std::unique_ptr<SystemPartition> disk_;
};

TEST_P(Upgrade, AcceptedPackageIsWrittenAndHandedOver)
{
    const Outcome o = RunUpgrade();
    ASSERT_EQ(o.status, 0) << Log();

    // After the fixed records comes one for each partition of the flash, in steps of 5: P:30:,
    // P:35:, P:40: and so on.
    std::vector<std::string> expected = {"A:0:", "A:10:", "A:100:", "P:0:", "P:10:", "P:20:"};
    for (size_t i = 0; i < before_.parts.size(); ++i)
        expected.push_back("P:" + std::to_string(30 + 5 * i) + ":");
    // Makes sure that the start and the last six records can be cut out without overlapping. What
    // lies between them is not compared.
    ASSERT_GE(o.progress.size(), expected.size() + 6);
    EXPECT_EQ(std::vector<std::string>(o.progress.begin(), o.progress.begin() + expected.size()),
              expected);
    const std::vector<std::string> tail(o.progress.end() - 6, o.progress.end());
    EXPECT_EQ(tail, Records({"P:100:", "C:0:", "C:70:", "C:100:", "R:0:", "R:0:"}));
    // The record is never truncated: two blanks of "C:100:" stay behind.
    EXPECT_EQ(ReadFile("/tmp/update.progress"), "R:0:        ");

    // Every image of the package is on its partition, and the rest kept theirs.
    devsim::FlashState after;
    ASSERT_EQ(devsim::ReadFlashState("/", &after), "");
    const auto names = devsim::BoardImageNames(junior());
    // Image i belongs on partition i + 1, because partition 0 holds the boot loader. Only as many
    // bytes as the image has are compared, as the partition may be larger.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string image = spec_.images[i].contents;
        EXPECT_EQ(devsim::ReadPartition("/", static_cast<int>(i) + 1).substr(0, image.size()),
                  image)
            << names[i];
        EXPECT_EQ(after.directory[i + 1].dataLength, image.size()) << names[i];
    }
    EXPECT_EQ(after.parts[0].cksum, before_.parts[0].cksum) << "the boot loader was not in the package";

    EXPECT_TRUE(FileExists("/volume1/KivoUpgrade.tar.gz"));
    EXPECT_TRUE(FileExists("/volume1/KivoUpgradePackages/base.spk"));
    EXPECT_FALSE(FileExists(kPkg + "/b@ckup"));
    std::string patch;
    // The listing is compared whole, so an extra file in the patch folder fails the test as well
    // as a missing one.
    disk_->WithMounted("ls $M/.kivo/patch", &patch);
    EXPECT_EQ(patch, "VERSION\nrd.bin\nupdater\nzImage\n");

    const std::string log = Log();
    EXPECT_NE(log.find("\tStart of the update...\n"), std::string::npos);
    EXPECT_NE(log.find("\tUpgrade from version 4.2.0.1200 to version 4.3.0.1300\n"),
              std::string::npos);
    EXPECT_NE(log.find("\tCongratulation!! The update has been completed!!\n"), std::string::npos);
    EXPECT_EQ(log.find("Failed to accomplish"), std::string::npos);
    EXPECT_TRUE(SyslogContains(junior() ? "This is junior, gszDevMtdPartition=[/dev/mtd5]"
                                        : "This is not junior, gszDevMtdPartition=[/dev/mtd7]"));
}

TEST_P(Upgrade, RefusedAtEachCheck)
{
    // Each case changes one thing in a fresh copy of spec_, so the changes do not add up. Build
    // 1200 is the one already running, which is why "same build" is refused. Two different faults
    // share code 7, so the code alone does not name the cause.
    struct Case {
        const char* what;
        void (*arrange)(devsim::PackageSpec&);
        int code;
    } cases[] = {
        {"other model", [](devsim::PackageSpec& s) { s.version.unique = "kivo_powerpc_other"; }, 12},
        {"same build", [](devsim::PackageSpec& s) { s.version.buildnumber = "1200"; }, 10},
        {"major version 1", [](devsim::PackageSpec& s) { s.version.major = "1"; }, 13},
        {"no model", [](devsim::PackageSpec& s) { s.version.omit = {"unique"}; }, 9},
        {"no build number", [](devsim::PackageSpec& s) { s.version.omit = {"buildnumber"}; }, 7},
        {"negative size", [](devsim::PackageSpec& s) { s.version.extractsize = "-5"; }, 7},
        {"system partition too small",
         [](devsim::PackageSpec& s) { s.version.extractsize = "300000"; }, 16},
    };
    for (const auto& c : cases) {
        devsim::PackageSpec spec = spec_;
        c.arrange(spec);
        MakePackage(kPkg, spec);
        const Outcome o = RunUpgrade();
        EXPECT_EQ(o.status, c.code) << c.what;
        ASSERT_FALSE(o.progress.empty());
        // Code 12 must appear as "A:-12:"; the letter A shows that the run ended in the analysis,
        // before the flash stage.
        EXPECT_EQ(o.progress.back(), "A:-" + std::to_string(c.code) + ":") << c.what;
        EXPECT_NE(Log().find("Failed to accomplish the update! (errno = " + std::to_string(c.code) +
                             ")"),
                  std::string::npos)
            << c.what;
        ExpectFlashUnchanged();
        EXPECT_FALSE(FileExists("/volume1/KivoUpgrade.tar.gz")) << c.what;
    }
}

TEST_P(Upgrade, RunningFirmwareTooOld)
{
    SystemVersion sys;
    sys.unique = spec_.version.unique;
    // Version 2.0 lies below the 2.2 that the message asks for. The model is kept, so that the
    // refusal comes from the version and not from the model check.
    sys.major = 2;
    sys.minor = 0;
    WriteSystemVersion("", sys);
    const Outcome o = RunUpgrade();
    EXPECT_EQ(o.status, 20);
    // A failed flash write also ends with 20; only the letter, A here and P there, tells the two
    // apart.
    EXPECT_EQ(o.progress.back(), "A:-20:");
    EXPECT_NE(ReadFile("/tmp/update.message").find("Please upgrade to QEL 2.2 first."),
              std::string::npos);
}

TEST_P(Upgrade, FailedWriteIsRolledBack)
{
    // Every write to the kernel's partition fails: three attempts, then the rollback.
    WriteFile("/.devsim/flash/faults", "fail write /dev/mtd1 1 3\n");
    const Outcome o = RunUpgrade();
    EXPECT_EQ(o.status, 20);
    EXPECT_EQ(o.progress.back(), "P:-20:");
    // The plan's three failures are used up by the attempts to write, so the writes of the
    // rollback go through and the old image returns.
    ExpectFlashUnchanged();
    EXPECT_FALSE(FileExists(kPkg + "/b@ckup"));
    EXPECT_FALSE(FileExists("/volume1/KivoUpgrade.tar.gz"));
    EXPECT_NE(Log().find("Failed to accomplish the update! (errno = 20)"), std::string::npos);
}

TEST_P(Upgrade, BurstsOfFaultsEndUpgradedOrAsBefore)
{
    // Plans that once left a partition half written and "b@ckup" kept.
    const std::vector<std::string> plans =
        junior() ? std::vector<std::string>{"fail open /dev/mtd5 5 2\n",
                                            "fail read /dev/mtd2 29 2\nfail info /dev/mtd2 5 3\n",
                                            "fail read /dev/mtd5 1 2\n"}
                 : std::vector<std::string>{"fail driver /dev/mtd7 2 2\n",
                                            "fail driver /dev/mtd7 2 3\nfail erase /dev/mtd1 2 2\n",
                                            "fail read /dev/mtd7 1 2\n"};
    for (const auto& plan : plans) {
        SCOPED_TRACE(plan);
        // An earlier plan may have ended in an upgraded flash, so each one starts from a new
        // build. before_ is not recorded again: the check further down relies on the same board
        // giving the same flash as in SetUp.
        ASSERT_EQ(devsim::BuildFlash("/", junior() ? devsim::JuniorBoardFlash()
                                                   : devsim::NormalBoardFlash()),
                  "");
        MakePackage(kPkg, spec_);
        RemoveAll("/volume1/KivoUpgrade.tar.gz");
        WriteFile("/.devsim/flash/faults", plan);
        const Outcome o = RunUpgrade();
        // Proves that the plan struck. Without this, a plan whose calls were not reached would
        // pass as a plain successful upgrade.
        EXPECT_FALSE(ReadFile("/.devsim/flash/faults.fired").empty());
        RemoveAll("/.devsim/flash/faults");
        EXPECT_FALSE(FileExists(kPkg + "/b@ckup"));
        // Both endings are allowed, but nothing between them: either every image is on its
        // partition, or the run fails with 20 and each byte is as before.
        if (o.status == 0) {
            for (size_t i = 0; i < spec_.images.size(); ++i) {
                const std::string& image = spec_.images[i].contents;
                EXPECT_EQ(devsim::ReadPartition("/", static_cast<int>(i) + 1).substr(0, image.size()),
                          image);
            }
        } else {
            EXPECT_EQ(o.status, 20);
            ExpectFlashUnchanged();
        }
    }
}

TEST_P(Upgrade, DamagedDirectoryIsRefusedBeforeTheFlash)
{
    // Number of the partition that holds the image directory; it is also the number in its
    // /dev/mtd name.
    const int dirIndex = junior() ? 5 : 7;
    const struct {
        const char* what;
        void (*damage)(std::string& dir);
        const char* logged;
    } cases[] = {
        {"zImage overlapping rd.gz",
         [](std::string& d) { PutEntryField(d, 1, kFisSize, GetEntryField(d, 1, kFisSize) + 0x10000); },
         "[zImage] and [rd.gz] overlap"},
        {"RedBoot of size 0", [](std::string& d) { PutEntryField(d, 0, kFisSize, 0); },
         "[RedBoot] at 0xFF"},
        {"zImage twice, the second at rd.gz's base",
         [](std::string& d) {
             // The copy takes the place of the end entry.
             const size_t n = d.find(std::string(kFisEntry, '\xFF')) / kFisEntry;
             d.replace(n * kFisEntry, kFisEntry, d.substr(kFisEntry, kFisEntry));
             // The copy now has the name of entry 1 and the base of entry 2, so it also lies over
             // rd.gz. The log is still expected to name the repeated entry as the reason.
             PutEntryField(d, n, kFisBase, GetEntryField(d, 2, kFisBase));
         },
         "[zImage] is listed twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The flash is rebuilt for each case, so that the damage of one does not carry over into
        // the next.
        ASSERT_EQ(devsim::BuildFlash("/", junior() ? devsim::JuniorBoardFlash()
                                                   : devsim::NormalBoardFlash()),
                  "");
        std::string dir = devsim::ReadPartition("/", dirIndex);
        c.damage(dir);
        WriteFile("/dev/mtd" + std::to_string(dirIndex), dir);
        // Recorded again after the damage, since the run must leave the flash as it found it,
        // damaged directory included. The state from SetUp would make the check below fail.
        ASSERT_EQ(devsim::ReadFlashState("/", &before_), "");
        beforeBytes_ = devsim::FlashSnapshot("/");
        MakePackage(kPkg, spec_);
        ClearSyslog();
        const Outcome o = RunUpgrade();
        EXPECT_EQ(o.status, 18);
        ASSERT_FALSE(o.progress.empty());
        // The refusal falls in the flash stage, hence the P, but before a backup folder is made or
        // a partition is touched.
        EXPECT_EQ(o.progress.back(), "P:-18:");
        EXPECT_TRUE(SyslogContains(c.logged));
        EXPECT_TRUE(SyslogContains("fail to get partition info"));
        EXPECT_FALSE(FileExists(kPkg + "/b@ckup"));
        ExpectFlashUnchanged();
    }
}

TEST_P(Upgrade, LinkedImageIsRefusedBeforeTheFlash)
{
    WriteFile("/etc/secret", std::string(4096, 's'), 0600);
    // The image has to go first, because symlink fails when the name already exists.
    RemoveAll(kPkg + "/zImage");
    ASSERT_EQ(symlink("/etc/secret", (kPkg + "/zImage").c_str()), 0);
    const Outcome o = RunUpgrade();
    EXPECT_EQ(o.status, 19);
    EXPECT_EQ(o.progress.back(), "P:-19:");
    EXPECT_TRUE(SyslogContains("file [zImage] is not a regular file of the package"));
    EXPECT_FALSE(FileExists(kPkg + "/b@ckup"));
    // The link's target is a readable file with contents, so a run that followed it would have had
    // something to write.
    ExpectFlashUnchanged();
    RemoveAll("/etc/secret");
}

TEST_P(Upgrade, FailedRollbackKeepsTheSavedPartitions)
{
    // The partition can no longer be erased, so its rollback fails too: the
    // saved copies are then the only good image of it and must stay.
    WriteFile("/.devsim/flash/faults", "fail erase /dev/mtd1 1 0\n");
    const Outcome o = RunUpgrade();
    // The exit code is the same 20 as after a rollback that worked. Only the system log and the
    // kept folder tell the two apart.
    EXPECT_EQ(o.status, 20);
    EXPECT_TRUE(SyslogContains("UPDTRollBack() fail"));
    EXPECT_TRUE(FileExists(kPkg + "/b@ckup/mtd_zImage"));
    EXPECT_TRUE(SyslogContains("the old partitions are kept in " + kPkg + "/b@ckup"));
    // Lifts the plan, which has no end of its own: its count is 0, where the plans that run out
    // give a number of failures.
    RemoveAll("/.devsim/flash/faults");
}

TEST_P(Upgrade, FailedArchiveMoveRollsTheFlashBack)
{
    // The data volume takes files but has no room for the archive (-r: the
    // space check of the analysis would see that first).
    spec_.archiveBytes = 64 << 10;
    MakePackage(kPkg, spec_);
    ASSERT_EQ(kivo::test::Run("mkdir -p /volume2 && mount -t tmpfs -o size=16k tmpfs /volume2 && "
                              "dd if=/dev/zero of=/volume2/fill bs=4k count=4 2>/dev/null; true"),
              0);
    const Outcome o = RunUpgrade("-r /volume2");
    // Unmounted before the checks, so that a failed one leaves no mount behind.
    UnmountAll("/volume2");
    EXPECT_EQ(o.status, 26);
    EXPECT_EQ(o.progress.back(), "C:-26:");
    // By the C stage the new images are already written, so an unchanged flash here means that the
    // rollback put the old ones back.
    ExpectFlashUnchanged();
    EXPECT_FALSE(FileExists(kPkg + "/b@ckup"));
}

TEST_P(Upgrade, VolumeThatCannotTakeTheArchiveIsRefusedBeforeTheFlash)
{
    // Binding the folder onto itself gives it a mount of its own, which can be made read-only
    // without touching the file system around it. /volume4 is a plain file, for the case of a path
    // that exists but is no folder.
    ASSERT_EQ(kivo::test::Run("mkdir -p /volume3 && mount --bind /volume3 /volume3 && "
                              "mount -o remount,ro,bind /volume3 && touch /volume4"),
              0);
    const struct {
        const char* args;
        const char* logged;
    } cases[] = {
        {"-v /nonexistent", "the volume [/nonexistent] is not a folder"},
        {"-r /nonexistent", "the volume [/nonexistent] is not a folder"},
        {"-v /volume4", "the volume [/volume4] is not a folder"},
        {"-v /volume3", "the volume [/volume3] cannot be written"},
    };
    for (const auto& c : cases) {
        ClearSyslog();
        const Outcome o = RunUpgrade(c.args);
        EXPECT_EQ(o.status, 26) << c.args;
        ASSERT_FALSE(o.progress.empty());
        EXPECT_EQ(o.progress.back(), "A:-26:") << c.args;
        // Looks at every record and not just the last, because a run could enter the flash stage
        // and still report its failure later.
        for (const auto& r : o.progress)
            EXPECT_NE(r.front(), 'P') << c.args << ": the flash stage was reached";
        EXPECT_TRUE(SyslogContains(c.logged)) << c.args;
        EXPECT_FALSE(FileExists(kPkg + "/b@ckup")) << c.args;
        ExpectFlashUnchanged();
    }
    UnmountAll("/volume3");
    RemoveAll("/volume4");
}

TEST_P(Upgrade, GroupUpdateSkipsAnalysisBackupAndRollback)
{
    // The same faults as in FailedWriteIsRolledBack, but the flash is not compared afterwards:
    // with -g there is no saved copy to put back.
    WriteFile("/.devsim/flash/faults", "fail write /dev/mtd1 1 3\n");
    const Outcome o = RunUpgrade("-g");
    EXPECT_EQ(o.status, 20);
    EXPECT_EQ(o.progress.back(), "P:-20:");
    // "A:100:" closes the analysis in a normal run, so its absence shows that the analysis was
    // skipped.
    for (const auto& r : o.progress)
        EXPECT_NE(r, "A:100:") << "no analysis with -g";
    EXPECT_FALSE(FileExists(kPkg + "/b@ckup"));
    RemoveAll("/.devsim/flash/faults");
}

// Runs each test once for each board. The name function has to give distinct names made of
// letters, digits or underscores, and they end up in the test names, so a filter can pick one
// board.
INSTANTIATE_TEST_SUITE_P(Boards, Upgrade, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Junior" : "Normal"; });

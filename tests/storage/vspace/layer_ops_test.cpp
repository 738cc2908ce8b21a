// Layer operations through the implementation table: the permission check,
// snapshot-origin layers over a real block device with the recording
// dmsetup, and the walks of the table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <cstring>
#include <string>
#include <vector>

#include "crash_points.h"
#include "devroot.h"
#include "kivo_snapshot_origin.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// The live table, which the operations rewrite line by line. Tests seed it directly to pretend
// that layers exist.
constexpr const char* kLayerTable = "/tmp/vspace_layer.status";
// The copy of the live table. After each successful create or delete checked below, it must be
// equal to the table.
constexpr const char* kArchive = "/etc/space/vspace_layer.conf";

// A failed write ends only this helper, not the test, so the message names the file and key that
// went wrong.
void SetKey(const char* file, const char* key, const char* value)
{
    ASSERT_GE(KVLIBCFileSetKeyValue(file, key, value, "%s=\"%s\"\n"), 0) << file << " " << key;
}

// The record starts zeroed, so its layer device fields are empty, as for a space whose layers have
// not been filled in. The strings are copied without a length check, so paths must fit their
// fields.
SPACE_INFO LayerVolume(const char* path, const char* reference, int type = SPACE_TYPE_VOLUME)
{
    SPACE_INFO s = {};
    std::strcpy(s.szPath, path);
    std::strcpy(s.szReference, reference);
    std::strcpy(s.szContainerPath, path);
    s.type = type;
    s.containerKind = 3;  // a plain partition: its uuid is its path
    return s;
}

std::string Tables(const std::string& name)
{
    const std::string p = "/tmp/fake.dmsetup.d/tables/" + name;
    return FileExists(p) ? ReadFile(p) : "<none>";
}

// Each test starts with no table, no HA marker, snapshot origin switched on and an 8 MiB loop
// device at /dev/sdq1. The dmsetup commands are recorded instead of reaching the kernel.
class LayerOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll(kLayerTable);
        RemoveAll("/etc/space");
        ::mkdir("/etc/space", 0700);
        RemoveAll("/tmp/.ha.running");
        RemoveAll("/tmp/.ha.not.running");
        InstallRecordingDmsetup();
        // Port masks first: they rewrite the defaults file.
        UseModelPortMasks();
        // Support comes from the defaults file and the switch from /etc. Both are set so that only
        // a test that turns the switch off sees ERR_VSPACE_UNSUPPORTED for snapshot origin.
        SetKey("/etc.defaults/kivoinfo.conf", "supportsnapshot", "yes");
        SetKey("/etc/kivoinfo.conf", "enable_snapshot_origin", "yes");
        MakeDiskImage("/tmp/sdq1.img", 8);
        // A real block device is needed because the size in the dmsetup table is read from it, and
        // a plain file is refused.
        disk_ = std::make_unique<LoopDisk>("/tmp/sdq1.img", "/dev/sdq1");
        ASSERT_TRUE(disk_->ok());
    }
    void TearDown() override { disk_.reset(); }

    std::unique_ptr<LoopDisk> disk_;
};

TEST_F(LayerOps, CanDoByLayersPresentAndAction)
{
    // HA has to count as running here, or the rule of the HA kind would refuse before the layers
    // present are looked at.
    WriteFile("/tmp/.ha.running", "");
    SPACE_INFO s = LayerVolume("/dev/sdq1", "/volume1");
    // The index in each array is the action number, 0 to 11. An error of 0 means that the code is
    // not compared, which is how action 4 can expect a plain 0 answer.
    struct Want {
        int answer, error, reload;
    };
    // Without any layer only action 4 is turned down. Reload is 1 for it and for 0, 2, 5, 7 and 8,
    // the same five actions that a present layer blocks in the arrays below.
    const Want none[12] = {{1, 0, 1}, {1, 0, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1},
                           {1, 0, 0}, {1, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    // With the asked layer present, 0, 2, 5, 7 and 8 are refused and leave reload at 0. Action 4
    // is now allowed, and each allowed action except 11 asks for a reload.
    const Want self[12] = {{0, 0xC000, 0}, {1, 0, 1}, {0, 0xC000, 0}, {1, 0, 1}, {1, 0, 1}, {0, 0xC000, 0},
                           {1, 0, 1},      {0, 0xC000, 0}, {0, 0xC000, 0}, {1, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    // A different layer blocks the same five actions but with another error code, and action 4 is
    // again answered 0 because the asked layer is not there.
    const Want other[12] = {{0, 0x6400, 0}, {1, 0, 1}, {0, 0x6400, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0x6400, 0},
                            {1, 0, 1},      {0, 0x6400, 0}, {0, 0x6400, 0}, {1, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    const struct {
        const char* what;
        const char* line;
        const Want* want;
    } cases[] = {
        {"no layer", nullptr, none},
        {"this layer", "/dev/sdq1=\"SPACE:/dev/sdq1,HA:/dev/drbd0,REFERENCE:/volume1\"\n", self},
        {"another layer", "/dev/sdq1=\"SPACE:/dev/sdq1,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n",
         other},
    };
    for (const auto& c : cases) {
        RemoveAll(kLayerTable);
        if (c.line)
            WriteFile(kLayerTable, c.line);
        for (int action = 0; action <= 11; ++action) {
            // The error is cleared first so that a code left by the action before cannot pass for
            // this one's.
            KVLIBC_ERR_SET(0);
            // No case expects -1, so a call that fails to set reload is caught.
            int reload = -1;
            EXPECT_EQ(KIVOVirtualSpaceCanDo(&s, action, VSPACE_TYPE_HA, &reload), c.want[action].answer)
                << c.what << " action " << action;
            EXPECT_EQ(reload, c.want[action].reload) << c.what << " action " << action;
            if (c.want[action].error) {
                EXPECT_EQ(KVLIBCErrGet(), c.want[action].error) << c.what << " action " << action;
            }
        }
    }

    ClearSyslog();
    // 12 is the first number past the last action. The null reload pointer shows that callers may
    // leave it out.
    EXPECT_EQ(KIVOVirtualSpaceCanDo(&s, 12, 0, nullptr), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_TRUE(SyslogContains("bad action (12) [/dev/sdq1]"));
    EXPECT_EQ(KIVOVirtualSpaceCanDo(&s, 0, 3, nullptr), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_VSPACE_NO_IMPLEMENT);
    EXPECT_TRUE(SyslogContains("Not found implementation of 3"));
    // A null space gives -1, while a refusal gives 0, so callers must not treat the result as a
    // plain yes or no.
    EXPECT_EQ(KIVOVirtualSpaceCanDo(nullptr, 0, 2, nullptr), -1);

    // The kind's own rule: HA not running, snapshot-origin only on volumes.
    RemoveAll(kLayerTable);
    RemoveAll("/tmp/.ha.running");
    WriteFile("/tmp/.ha.not.running", "");
    EXPECT_EQ(KIVOVirtualSpaceCanDo(&s, 0, VSPACE_TYPE_HA, nullptr), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_VSPACE_UNSUPPORTED);
    // The LUN has the same path and reference as the volume above, so only its type can cause the
    // refusal.
    SPACE_INFO lun = LayerVolume("/dev/sdq1", "/volume1", SPACE_TYPE_ISCSI);
    EXPECT_EQ(KIVOVirtualSpaceCanDo(&lun, 0, VSPACE_TYPE_SNAPSHOT_ORG, nullptr), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_VSPACE_REFUSED);
    EXPECT_EQ(KIVOVirtualSpaceCanDo(&s, 0, VSPACE_TYPE_SNAPSHOT_ORG, nullptr), 1);
}

TEST_F(LayerOps, SnapshotOriginCreatedRecordedAndDeleted)
{
    // The line of an unrelated space is there first, so that every rewrite can be seen to leave it
    // untouched and in its place.
    WriteFile(kLayerTable, "other=\"SPACE:/dev/md9,HA:/dev/drbd9,REFERENCE:/volume9\"\n");
    SPACE_INFO s = LayerVolume("/dev/sdq1", "/volume1");
    char out[128] = "";
    // The create runs dmsetup, fills the snapshot and top device of the record, and then adds the
    // line for the space at the end of the table.
    ASSERT_EQ(KIVOVirtualSpaceCreate(&s, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(s.szSnapshotDev, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(s.szTopDev, "/dev/mapper/vol1-origin");
    EXPECT_EQ(ReadFile(kLayerTable), "other=\"SPACE:/dev/md9,HA:/dev/drbd9,REFERENCE:/volume9\"\n"
                                "/dev/sdq1=\"SPACE:/dev/sdq1,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n");
    EXPECT_EQ(ReadFile(kArchive), ReadFile(kLayerTable));
    // 8 MiB below: 16384 sectors, the table as one argument.
    EXPECT_EQ(ReadFakeArgs("dmsetup"),
              std::vector<std::string>{"create vol1-origin --table 0 16384 snapshot-origin /dev/sdq1"});
    EXPECT_EQ(Tables("vol1-origin"), "0 16384 snapshot-origin /dev/sdq1\n");

    // Twice: refused before anything runs.
    EXPECT_EQ(KIVOVirtualSpaceCreate(&s, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, out, sizeof out), -1);
    // The refusal comes from the layer already being recorded, so the count of dmsetup commands
    // stays at one.
    EXPECT_EQ(KVLIBCErrGet(), ERR_VSPACE_PRESENT);
    EXPECT_EQ(ReadFakeArgs("dmsetup").size(), 1u);

    // With its last layer gone, the space loses its whole line, and the output names the bare
    // device that is on top again.
    ASSERT_EQ(KIVOVirtualSpaceDelete(&s, VSPACE_TYPE_SNAPSHOT_ORG, out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/sdq1");
    EXPECT_STREQ(s.szSnapshotDev, "");
    EXPECT_EQ(ReadFakeArgs("dmsetup").back(), "remove vol1-origin");
    EXPECT_EQ(Tables("vol1-origin"), "<none>");
    EXPECT_EQ(ReadFile(kLayerTable), "other=\"SPACE:/dev/md9,HA:/dev/drbd9,REFERENCE:/volume9\"\n");
    EXPECT_EQ(ReadFile(kArchive), ReadFile(kLayerTable));

    // Switched off, or on a LUN: refused, nothing run.
    SetKey("/etc/kivoinfo.conf", "enable_snapshot_origin", "no");
    // Both refusals must come before any command. The two calls counted below are the one create
    // and the one remove from earlier.
    EXPECT_EQ(KIVOVirtualSpaceCreate(&s, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_VSPACE_UNSUPPORTED);
    SetKey("/etc/kivoinfo.conf", "enable_snapshot_origin", "yes");
    SPACE_INFO lun = LayerVolume("/dev/sdq1", "/volume1", SPACE_TYPE_ISCSI);
    EXPECT_EQ(KIVOVirtualSpaceCreate(&lun, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_VSPACE_REFUSED);
    EXPECT_EQ(ReadFakeArgs("dmsetup").size(), 2u);
}

TEST_F(LayerOps, AFailedCreateOrTableWriteLeavesNoLayer)
{
    SPACE_INFO s = LayerVolume("/dev/sdq1", "/volume1");
    char out[128] = "";
    WriteFile("/tmp/fake.dmsetup.d/fail.create", "");
    // dmsetup's complaint goes nowhere near the caller's own output.
    std::fflush(stdout);
    std::fflush(stderr);
    // Copies of the real stdout and stderr, needed to put them back after the call.
    const int saved[2] = {::dup(1), ::dup(2)};
    const int caught = ::open("/tmp/caller.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(caught, 1);
    ::dup2(caught, 2);
    // The result is only stored here and checked once the descriptors are restored, so that a
    // failure message reaches the terminal and not the capture file.
    const int r = KIVOVirtualSpaceCreate(&s, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, out, sizeof out);
    ::dup2(saved[0], 1);
    ::dup2(saved[1], 2);
    for (int fd : {saved[0], saved[1], caught})
        ::close(fd);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(ReadFile("/tmp/caller.out"), "");
    EXPECT_EQ(KVLIBCErrGet(), ERR_VSPACE_STEP);
    // After a failure the output still names the device that is really on top, here the one below
    // the layer that was not made.
    EXPECT_STREQ(out, "/dev/sdq1");
    // dmsetup failed before the table was touched, so the file was not even created.
    EXPECT_FALSE(FileExists(kLayerTable));
    RemoveAll("/tmp/fake.dmsetup.d/fail.create");

    // The line is written but its copy cannot be made: the mapping is taken
    // down again and the line goes with it.
    if (!SpawnReportsExecFailure())
        GTEST_SKIP() << kSpawnCannotReport;
    // From here until cp is renamed back only EXPECT checks are used. An ASSERT that failed in
    // between would end the test with cp still missing for everything that runs later.
    ASSERT_EQ(::rename("/usr/bin/cp", "/usr/bin/cp.kept"), 0);
    EXPECT_EQ(KIVOVirtualSpaceCreate(&s, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_VSPACE_STEP);
    EXPECT_STREQ(out, "/dev/sdq1");
    // The undo runs in the reverse order of the create: a mapping without a safely copied line
    // must not stay behind.
    EXPECT_EQ(ReadFakeArgs("dmsetup").back(), "remove vol1-origin");
    EXPECT_EQ(Tables("vol1-origin"), "<none>");
    // This time the file exists but is empty, since the line had been written before the copy
    // failed.
    EXPECT_EQ(ReadFile(kLayerTable), "");

    ASSERT_EQ(::rename("/usr/bin/cp.kept", "/usr/bin/cp"), 0);

    // A device below that is no block device never reaches dmsetup.
    SPACE_INFO file = LayerVolume("/tmp/sdq1.img", "/volume1");
    EXPECT_EQ(KIVOVirtualSpaceCreate(&file, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, out, sizeof out), -1);
    // The three are the create that was made to fail, the create that worked and its remove. The
    // plain file adds none.
    EXPECT_EQ(ReadFakeArgs("dmsetup").size(), 3u);
}

TEST_F(LayerOps, DeleteAllTakesEveryLayerAndTheLine)
{
    SPACE_INFO s = LayerVolume("/dev/sdq1", "/volume1");
    char out[128] = "";
    WriteFile(kLayerTable, "other=\"SPACE:/dev/md9,HA:/dev/drbd9,REFERENCE:/volume9\"\n");
    // A space without layers is a success: nothing is run, its own device is returned, and the
    // other space's line stays.
    ASSERT_EQ(KIVOVirtualSpaceDeleteAll(&s, out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/sdq1");
    EXPECT_TRUE(ReadFakeArgs("dmsetup").empty());
    EXPECT_EQ(ReadFile(kLayerTable), "other=\"SPACE:/dev/md9,HA:/dev/drbd9,REFERENCE:/volume9\"\n");

    ASSERT_EQ(KIVOVirtualSpaceCreate(&s, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, out, sizeof out), 0);
    // A record read without its layer devices: the mapping still goes
    // before its line does.
    SPACE_INFO bare = LayerVolume("/dev/sdq1", "/volume1");
    WriteFile("/tmp/fake.dmsetup.d/fail.remove", "");
    // If the line went although the remove failed, nothing would record the live mapping any more
    // and the retry below could not find it.
    EXPECT_EQ(KIVOVirtualSpaceDeleteAll(&bare, out, sizeof out), -1);
    EXPECT_NE(ReadFile(kLayerTable).find("/dev/sdq1="), std::string::npos) << "the line stays with its layer";
    RemoveAll("/tmp/fake.dmsetup.d/fail.remove");
    ASSERT_EQ(KIVOVirtualSpaceDeleteAll(&bare, out, sizeof out), 0);
    EXPECT_EQ(ReadFakeArgs("dmsetup").back(), "remove vol1-origin");
    EXPECT_EQ(Tables("vol1-origin"), "<none>");
    EXPECT_EQ(ReadFile(kLayerTable), "other=\"SPACE:/dev/md9,HA:/dev/drbd9,REFERENCE:/volume9\"\n");
    EXPECT_EQ(ReadFile(kArchive), ReadFile(kLayerTable));
    // A null space is a bad parameter, even though there would be nothing to delete.
    EXPECT_EQ(KIVOVirtualSpaceDeleteAll(nullptr, out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(LayerOps, WalksOfTheTable)
{
    // The hash belongs to this test and is freed at its end. It stands for one parsed table line,
    // with a flash cache and a snapshot origin but no HA layer.
    PKVLIBSZHASH h = KVLIBCSzHashAlloc(1024);
    KIVOVirtualSpaceLayerEntryParse("SPACE:/dev/md2,FCACHE:/dev/mapper/fc,SNAPSHOT_ORG:/dev/mapper/vol1-origin,"
                                    "REFERENCE:/volume1",
                                    &h, nullptr);
    char buf[128] = "";
    const struct {
        // The lower device is that of the nearest present layer beneath the kind's place in the
        // order. HA is absent, yet its place lies above the flash cache, so it gets
        // /dev/mapper/fc, and so does the snapshot origin.
        int type;
        const char* below;
    } lower[] = {{VSPACE_TYPE_FCACHE, "/dev/md2"},
                 {VSPACE_TYPE_HA, "/dev/mapper/fc"},
                 {VSPACE_TYPE_SNAPSHOT_ORG, "/dev/mapper/fc"}};
    for (const auto& c : lower) {
        ASSERT_EQ(KIVOVirtualSpaceImplementLowerDevGet(c.type, h, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.below) << c.type;
    }
    EXPECT_EQ(KIVOVirtualSpaceImplementIsChangeable(VSPACE_TYPE_FCACHE), 1);
    // The argument is a set of kinds. HA has no change function, so adding it makes the set
    // unchangeable, while the empty set counts as changeable.
    EXPECT_EQ(KIVOVirtualSpaceImplementIsChangeable(VSPACE_TYPE_FCACHE | VSPACE_TYPE_HA), 0);
    EXPECT_EQ(KIVOVirtualSpaceImplementIsChangeable(0), 1);
    // The row carries the name used in the table lines and the functions of the kind. An empty
    // slot means that the kind does not offer that operation, so callers must test it first.
    const VIRTUAL_SPACE_IMPLEMENT* row = KIVOVirtualSpaceImplementGet(VSPACE_TYPE_SNAPSHOT_ORG);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->szName, "SNAPSHOT_ORG");
    EXPECT_EQ(row->pfnChange, nullptr);
    EXPECT_EQ(KIVOVirtualSpaceImplementGet(VSPACE_TYPE_HA)->pfnResize, nullptr);
    EXPECT_EQ(KIVOVirtualSpaceImplementGet(VSPACE_TYPE_FCACHE)->pfnResize, nullptr);

    // Taking down what stands above HA, where HA is absent: the snapshot
    // origin goes, the flash cache below stays and carries the new layer.
    SPACE_INFO s = LayerVolume("/dev/md2", "/volume1");
    std::strcpy(s.szSnapshotDev, "/dev/mapper/vol1-origin");
    // The mapping is planted by hand because no create ran. The fake's remove fails for a name
    // that has no table file.
    WriteFile("/tmp/fake.dmsetup.d/tables/vol1-origin", "0 8 snapshot-origin /dev/mapper/fc\n");
    ASSERT_EQ(KIVOVirtualSpaceImplementUpperUnload("u", &s, VSPACE_TYPE_HA, h, 1, buf, sizeof buf), 0);
    // The output is the device on which a new HA layer would be placed.
    EXPECT_STREQ(buf, "/dev/mapper/fc");
    EXPECT_EQ(ReadFakeArgs("dmsetup"), std::vector<std::string>{"remove vol1-origin"});
    // The change of a kind without a change slot is passed over.
    EXPECT_EQ(KIVOVirtualSpaceImplementChange(&s, 1, "/volume2", nullptr, nullptr, VSPACE_TYPE_HA), 0);
    // A resize of a kind the hash lacks.
    KVLIBCSzHashRemoveKey(h, "SNAPSHOT_ORG");
    ClearSyslog();
    EXPECT_EQ(KIVOVirtualSpaceImplementResize(&s, VSPACE_TYPE_SNAPSHOT_ORG, h, buf, sizeof buf), -1);
    EXPECT_TRUE(SyslogContains("vspace [SNAPSHOT_ORG] is not alive in space [/dev/md2]"));
    KVLIBCSzHashFree(h);
}

// No fixture is needed, as the names are built from the path alone, without dmsetup or the
// settings.
TEST(SnapshotOriginNames, FromTheVolumePath)
{
    // The name comes from a positive number right after "/volume": /volume12 gives vol12-origin.
    // Zero, a sign, letters or another prefix give null for both the name and the device path.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"/volume3", "vol3-origin"}, {"/volume12", "vol12-origin"}, {"/volume0", nullptr},
                 {"/volume-1", nullptr},      {"/volumeX1", nullptr},        {"/volumeUSB1", nullptr},
                 {"/dev/md2", nullptr},       {nullptr, nullptr}};
    for (const auto& c : cases) {
        char* name = KIVOSpaceSnapshotOriginNameGet(c.path);
        char* dev = KIVOSpaceSnapshotOriginDevPathGet(c.path);
        if (c.name) {
            EXPECT_STREQ(name, c.name) << c.path;
            EXPECT_EQ(std::string(dev), std::string("/dev/mapper/") + c.name) << c.path;
        } else {
            EXPECT_EQ(name, nullptr) << (c.path ? c.path : "NULL");
            EXPECT_EQ(dev, nullptr) << (c.path ? c.path : "NULL");
        }
        // The caller owns both strings and releases each with its own function. The refused cases
        // pass null here, so both have to accept it.
        KIVOSpaceSnapshotOriginNameFree(name);
        KIVOSpaceSnapshotOriginDevPathFree(dev);
    }
    // A size of 0 stands for failure, so a null path or a missing device gives no usable size.
    EXPECT_EQ(KIVOSpaceSnapshotOriginDevSizeGet(nullptr), 0);
    EXPECT_EQ(KIVOSpaceSnapshotOriginDevSizeGet("/dev/none"), 0);
}

// The same setup under a suite name of its own, for the tests that call the snapshot-origin
// functions directly.
class SnapshotOrigin : public LayerOps {};

TEST_F(SnapshotOrigin, CreateRemoveAndResizeByCommand)
{
    char buf[128] = "";
    // A path without a volume number and a missing lower device are both refused before dmsetup is
    // run.
    EXPECT_EQ(KIVOSpaceSnapshotOriginCreate("/dev/sdq1", "/volumeX1", buf, sizeof buf), -1);
    EXPECT_EQ(KIVOSpaceSnapshotOriginCreate(nullptr, "/volume1", buf, sizeof buf), -1);
    EXPECT_TRUE(ReadFakeArgs("dmsetup").empty());
    // The device below and the volume number are independent: the name follows /volume2 and the
    // table names /dev/sdq1.
    ASSERT_EQ(KIVOSpaceSnapshotOriginCreate("/dev/sdq1", "/volume2", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/dev/mapper/vol2-origin");

    // Another volume's device: refused without a command.
    EXPECT_EQ(KIVOSpaceSnapshotOriginRemove("/volume2", "/dev/mapper/vol3-origin"), -1);
    EXPECT_EQ(ReadFakeArgs("dmsetup").size(), 1u);
    EXPECT_EQ(Tables("vol2-origin"), "0 16384 snapshot-origin /dev/sdq1\n");

    SPACE_INFO s = LayerVolume("/dev/sdq1", "/volume2");
    // The field of the record is still empty, so the create is tried and dmsetup refuses the name
    // already taken. This is the second command counted below.
    ASSERT_EQ(KIVOSpaceSnapshotOriginCreateBySpace(&s, "/dev/sdq1"), -1) << "the mapping exists already";
    std::strcpy(s.szSnapshotDev, buf);
    // A filled szSnapshotDev counts as "already made", so the same call now succeeds without
    // looking any further.
    EXPECT_EQ(KIVOSpaceSnapshotOriginCreateBySpace(&s, "/dev/sdq1"), 0);
    EXPECT_EQ(ReadFakeArgs("dmsetup").size(), 2u) << "a set field runs nothing";

    // Resize: reload, suspend, resume; a failed suspend stops before resume.
    ASSERT_EQ(KIVOSpaceSnapshotOriginResize(&s, "/dev/sdq1"), 0);
    std::vector<std::string> args = ReadFakeArgs("dmsetup");
    // Two commands from before and three from the resize.
    ASSERT_EQ(args.size(), 5u);
    // The reload only loads the table with the size read anew from the device below. The suspend
    // and resume that follow make it the live one, so the order matters.
    EXPECT_EQ(args[2], "reload vol2-origin --table 0 16384 snapshot-origin /dev/sdq1");
    EXPECT_EQ(args[3], "suspend vol2-origin");
    EXPECT_EQ(args[4], "resume vol2-origin");
    WriteFile("/tmp/fake.dmsetup.d/fail.suspend", "");
    ClearSyslog();
    EXPECT_EQ(KIVOSpaceSnapshotOriginResize(&s, "/dev/sdq1"), -1);
    // Now seven commands: the five from before, then a reload and the failing suspend.
    args = ReadFakeArgs("dmsetup");
    EXPECT_EQ(args.back(), "suspend vol2-origin");
    EXPECT_TRUE(SyslogContains("Update size of snapshot-origin of /dev/sdq1 fail"));
    EXPECT_TRUE(SyslogContains("  in executing: dmsetup suspend vol2-origin"));
    RemoveAll("/tmp/fake.dmsetup.d/fail.suspend");
    // An empty field means that there is no mapping to resize, which is a success. Once the field
    // is set, a reference without a volume number is an error, and in both cases no command runs.
    SPACE_INFO unset = LayerVolume("/dev/sdq1", "/volume2");
    EXPECT_EQ(KIVOSpaceSnapshotOriginResize(&unset, "/dev/sdq1"), 0);
    std::strcpy(unset.szSnapshotDev, "/dev/mapper/x");
    std::strcpy(unset.szReference, "/volumeUSB1");
    EXPECT_EQ(KIVOSpaceSnapshotOriginResize(&unset, "/dev/sdq1"), -1);
    EXPECT_EQ(ReadFakeArgs("dmsetup").size(), args.size());

    ASSERT_EQ(KIVOSpaceSnapshotOriginRemoveBySpace(&s), 0);
    // The field is cleared only after a successful remove, which makes the repeated call below a
    // harmless no-op.
    EXPECT_STREQ(s.szSnapshotDev, "");
    EXPECT_EQ(ReadFakeArgs("dmsetup").back(), "remove vol2-origin");
    EXPECT_EQ(KIVOSpaceSnapshotOriginRemoveBySpace(&s), 0) << "empty field: nothing to do";
    // Putting the name back by hand makes the record claim a mapping that no longer exists.
    std::strcpy(s.szSnapshotDev, buf);
    ClearSyslog();
    EXPECT_EQ(KIVOSpaceSnapshotOriginRemoveBySpace(&s), -1) << "already gone";
    EXPECT_TRUE(SyslogContains("Deleting snapshot-origin of /dev/sdq1 fail"));
    // A failed remove keeps the field, so the record still names the device that could not be
    // removed.
    EXPECT_STREQ(s.szSnapshotDev, buf);
}

TEST_F(SnapshotOrigin, StaleNodesClearedOncePerBoot)
{
    // The marker stops the clearing from running, so it has to go before the first call can do
    // anything.
    RemoveAll(SZF_SNAPSHOT_ORIGIN_MODULE_INIT);
    WriteFile("/dev/mapper/vol1-origin", "");
    WriteFile("/dev/mapper/vol7-origin", "");
    // This name does not have the volN-origin form, so the clearing must leave it alone.
    WriteFile("/dev/mapper/vg1-volume_1", "");
    EXPECT_EQ(KIVOSpaceSnapshotOriginModuleInit(), 0);
    EXPECT_FALSE(FileExists("/dev/mapper/vol1-origin"));
    EXPECT_FALSE(FileExists("/dev/mapper/vol7-origin"));
    EXPECT_TRUE(FileExists("/dev/mapper/vg1-volume_1"));
    EXPECT_TRUE(FileExists(SZF_SNAPSHOT_ORIGIN_MODULE_INIT));
    // A node that appears after the first run may belong to a live mapping, so a second run must
    // not delete it.
    WriteFile("/dev/mapper/vol1-origin", "");
    EXPECT_EQ(KIVOSpaceSnapshotOriginModuleInit(), 0);
    EXPECT_TRUE(FileExists("/dev/mapper/vol1-origin")) << "the marker stops a second clearing";
    RemoveAll("/dev/mapper");
    // The row's init runs it for 1 and 2 only.
    RemoveAll(SZF_SNAPSHOT_ORIGIN_MODULE_INIT);
    // With 3 the init succeeds but does nothing, as the missing marker shows. With 2 it runs the
    // clearing, which writes the marker.
    EXPECT_EQ(KIVOVirtualSpaceImplementGet(VSPACE_TYPE_SNAPSHOT_ORG)->pfnInit(3), 0);
    EXPECT_FALSE(FileExists(SZF_SNAPSHOT_ORIGIN_MODULE_INIT));
    EXPECT_EQ(KIVOVirtualSpaceImplementGet(VSPACE_TYPE_SNAPSHOT_ORG)->pfnInit(2), 0);
    EXPECT_TRUE(FileExists(SZF_SNAPSHOT_ORIGIN_MODULE_INIT));
}

TEST_F(SnapshotOrigin, DevFillTakesLiveMappingsOfVolumes)
{
    ::mkdir("/dev/mapper", 0755);
    // A second loop device over the same image plays the live mapping, since the fill accepts only
    // a block device at the mapping's path.
    LoopDisk mapped("/tmp/sdq1.img", "/dev/mapper/vol1-origin");
    ASSERT_TRUE(mapped.ok());
    WriteFile("/dev/mapper/vol2-origin", "");  // no block device
    SPACE_INFO a = LayerVolume("/dev/sdq1", "/volume1");
    SPACE_INFO b = LayerVolume("/dev/sdr1", "/volume2");
    // The LUN shares the reference of volume 1, whose mapping is live, so only its type keeps its
    // field empty.
    SPACE_INFO lun = LayerVolume("/dev/vg1/iscsi_0", "/volume1", SPACE_TYPE_ISCSI);
    // The fill walks the list through pNext and handles each space by itself: the second gets
    // nothing, yet the walk goes on without an error.
    a.pNext = &b;
    b.pNext = &lun;
    EXPECT_EQ(KIVOSpaceSnapshotOriginDevFill(&a), 0);
    EXPECT_STREQ(a.szSnapshotDev, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(b.szSnapshotDev, "");
    EXPECT_STREQ(lun.szSnapshotDev, "");
    EXPECT_EQ(KIVOSpaceSnapshotOriginDevFill(nullptr), -1);
    RemoveAll("/dev/mapper/vol2-origin");
}

TEST_F(SnapshotOrigin, SwitchOnAndOffForEveryVolume)
{
    // Without this directory there is no space mapping, so the enable finds no volumes to work on.
    RemoveAll("/tmp/space");
    // No volumes at all: on, and the key stays "yes".
    SetKey("/etc/kivoinfo.conf", "enable_snapshot_origin", "no");
    EXPECT_EQ(KIVOSpaceSnapshotOriginEnable(), 0);
    EXPECT_EQ(KVLIBCFileCheckKeyValue("/etc/kivoinfo.conf", "enable_snapshot_origin", "yes", 0), 1);

    // A second volume with its own device is needed to tell "every volume failed" from "one of
    // them failed".
    MakeDiskImage("/tmp/sdr1.img", 4);
    LoopDisk second("/tmp/sdr1.img", "/dev/sdr1");
    ASSERT_TRUE(second.ok());
    // The enable takes its volumes from this file: the path gives the device below and the
    // reference gives the mapping's name.
    WriteFile("/tmp/space/space_mapping.xml", "<?xml version=\"1.0\"?>\n<spaces>\n"
                                              "<space path=\"/dev/sdq1\" reference=\"/volume1\"/>\n"
                                              "<space path=\"/dev/sdr1\" reference=\"/volume2\"/>\n</spaces>\n");
    // Every volume failing: back off, -1.
    WriteFile("/tmp/fake.dmsetup.d/fail.create", "");
    ClearSyslog();
    EXPECT_EQ(KIVOSpaceSnapshotOriginEnable(), -1);
    // The key was "yes" from the call before. If no volume could get its layer it is put back to
    // "no", so the setting does not claim a feature that nothing has.
    EXPECT_EQ(KVLIBCFileCheckKeyValue("/etc/kivoinfo.conf", "enable_snapshot_origin", "no", 0), 1);
    EXPECT_TRUE(SyslogContains("failed to create snapshot-origin on [/volume1] [0x8100"));
    RemoveAll("/tmp/fake.dmsetup.d/fail.create");

    // One of two failing is still on.
    WriteFile("/tmp/fake.dmsetup.d/tables/vol2-origin", "taken\n");
    EXPECT_EQ(KIVOSpaceSnapshotOriginEnable(), 0);
    EXPECT_EQ(KVLIBCFileCheckKeyValue("/etc/kivoinfo.conf", "enable_snapshot_origin", "yes", 0), 1);
    // Only the volume whose mapping was made gets a line; the failed one leaves no trace in the
    // table.
    EXPECT_EQ(ReadFile(kLayerTable),
              "/dev/sdq1=\"SPACE:/dev/sdq1,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n");
    RemoveAll("/tmp/fake.dmsetup.d/tables/vol2-origin");

    // Off: every layer deleted, the key left alone.
    EXPECT_EQ(KIVOSpaceSnapshotOriginDisable(), 0);
    EXPECT_EQ(ReadFile(kLayerTable), "");
    EXPECT_EQ(Tables("vol1-origin"), "<none>");
    // The disable removes the layers but does not write the key, so it still reads "yes" here.
    EXPECT_EQ(KVLIBCFileCheckKeyValue("/etc/kivoinfo.conf", "enable_snapshot_origin", "yes", 0), 1);
    RemoveAll("/tmp/space");
}

}  // namespace

namespace {

// Two processes changing the layers of two spaces at once: the layer lock
// orders their rewrites, so neither line is lost.
TEST_F(LayerOps, TwoProcessesAtOnceKeepBothLines)
{
    // The second space needs a device of its own, so that the two processes share nothing but the
    // table and its copy.
    MakeDiskImage("/tmp/sdr1.img", 4);
    LoopDisk second("/tmp/sdr1.img", "/dev/sdr1");
    ASSERT_TRUE(second.ok());
    // A lost line depends on how the two rewrites happen to overlap, so a single round could pass
    // by luck.
    for (int round = 0; round < 10; ++round) {
        // The pipe is a starting gate. Nothing is ever written to it: each child's read returns
        // only when the last copy of the write end has been closed, and then both run together.
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t kids[2];
        for (int k = 0; k < 2; ++k) {
            kids[k] = ::fork();
            ASSERT_GE(kids[k], 0);
            // The child first closes its own copy of the write end, or its read would never see
            // the end of the pipe. It leaves with _exit so that the loop devices and the fixture
            // of the parent are not torn down in the child.
            if (kids[k] == 0) {
                ::close(go[1]);
                char c;
                (void)::read(go[0], &c, 1);
                // The first child works on /dev/sdq1 as volume 1 and the second on /dev/sdr1 as
                // volume 2, so their lines have different keys.
                SPACE_INFO s = k == 0 ? LayerVolume("/dev/sdq1", "/volume1") : LayerVolume("/dev/sdr1", "/volume2");
                char out[128];
                ::_exit(KIVOVirtualSpaceCreate(&s, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, out, sizeof out) == 0 ? 0 : 1);
            }
        }
        ::close(go[0]);
        ::close(go[1]);  // both start
        for (pid_t kid : kids) {
            int st = 0;
            // Both children must be finished before the table is read, or a line still being
            // written would look lost.
            ASSERT_EQ(::waitpid(kid, &st, 0), kid);
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "round " << round;
        }
        const std::string table = ReadFile(kLayerTable);
        // Each line is searched for by itself, because either process may win the lock and write
        // first.
        EXPECT_NE(table.find("/dev/sdq1=\"SPACE:/dev/sdq1,SNAPSHOT_ORG:/dev/mapper/vol1-origin"), std::string::npos)
            << table;
        EXPECT_NE(table.find("/dev/sdr1=\"SPACE:/dev/sdr1,SNAPSHOT_ORG:/dev/mapper/vol2-origin"), std::string::npos)
            << table;
        // Both layers are removed so that the next round starts from an empty table; a leftover
        // would make its create fail as already present. The null output with size 0 shows that
        // the caller may do without the device name.
        for (auto [dev, ref] : {std::pair{"/dev/sdq1", "/volume1"}, std::pair{"/dev/sdr1", "/volume2"}}) {
            SPACE_INFO s = LayerVolume(dev, ref);
            ASSERT_EQ(KIVOVirtualSpaceDeleteAll(&s, nullptr, 0), 0);
        }
        ASSERT_EQ(ReadFile(kLayerTable), "");
    }
}

// A set killed before any of its name changes leaves the table as it was or
// as it was to become; the set that is not killed leaves the new one.
TEST_F(LayerOps, AKilledSetLeavesTheOldTableOrTheNew)
{
    HoldToPowerCuts();
    // An unrelated line surrounds the change, so a table that lost or cut it would match neither
    // text below.
    const std::string other = "other=\"SPACE:/dev/md9,HA:/dev/drbd9,REFERENCE:/volume9\"\n";
    const char* fcache = "SPACE:/dev/md2,FCACHE:/dev/mapper/fc,REFERENCE:/volume1";
    const char* ha = "SPACE:/dev/md2,HA:/dev/drbd2,REFERENCE:/volume1";
    // Both directions are tried, so the new line is shorter than the old one in one sweep and
    // longer in the other.
    for (auto [from, to] : {std::pair{fcache, ha}, std::pair{ha, fcache}}) {
        const std::string before = other + "u=\"" + from + "\"\n";
        const std::string after = other + "u=\"" + to + "\"\n";
        // The sweep takes three steps: one that restores the old table, one that makes the change,
        // and one that checks what a run left behind.
        const int swept = SweepCrashPoints(
            [&] { WriteFile(kLayerTable, before); },
            [&] {
                PKVLIBSZHASH h = KVLIBCSzHashAlloc(1024);
                // The new layers are parsed into a hash and set under the key "u". The exit code
                // is 0 only if both worked, which the check relies on for the run that was not
                // killed.
                const bool ok = h && KIVOVirtualSpaceLayerEntryParse(to, &h, nullptr) == 0 &&
                                KIVOVirtualSpaceLayerSet("u", h) == 0;
                return ok ? 0 : 1;
            },
            [&](int k, const CrashRun& run) {
                const std::string t = ReadFile(kLayerTable);
                // Comparing the whole text means that a truncated table, a mixture of both or a
                // missing file also fails, not only a wrong line for "u".
                if (run.killed)
                    ASSERT_TRUE(t == before || t == after) << "killed before " << k << " (" << run.at << "):\n" << t;
                else {
                    EXPECT_EQ(run.exitCode, 0);
                    EXPECT_EQ(t, after) << "the set that was not killed";
                }
            });
        // If the set never renamed anything there would be no point to kill it at, and the checks
        // above would pass without having tested anything.
        EXPECT_GE(swept, 1) << "the set changed no name";
    }
}

}  // namespace

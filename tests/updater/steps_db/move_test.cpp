// Where the database directory moves and how a move the system prepared
// before the upgrade is finished, on real volumes.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kivo_fs.h"
#include "steps/pgsql/pgsql_steps.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

const char* kMoveSysDir = "/var/database/pgsql";
const char* kMoveLink = "/var/services/pgsql";
constexpr unsigned long long kMiB = 1024ull * 1024;

// A database directory of `bytes` (a sparse file), or none for -1.
void LayDatabase(long long bytes)
{
    // The old directory goes first, so the database's size is that of the one file laid below.
    RemoveAll(kMoveSysDir);
    if (bytes < 0)
        return;
    // The file is sparse, so a database larger than the system partition's free space can be laid,
    // and its length is what the finder counts.
    MustRun(std::string("mkdir -p ") + kMoveSysDir + "/base && truncate -s " + std::to_string(bytes) + " " + kMoveSysDir +
            "/base/16384");
}

void LinkService(const std::string& target)
{
    ::unlink(kMoveLink);
    // symlink does not make parent folders, so the link's folder must exist first.
    MustRun("mkdir -p /var/services");
    if (!target.empty()) {
        ASSERT_EQ(::symlink(target.c_str(), kMoveLink), 0);
    }
}

// The finder's two answers together: result 0 with a path names the volume to use, 0 with "" means
// no move, a positive result is the room needed in MB, and -1 stands for bad arguments.
struct Found {
    int result;
    std::string path;
};

Found Find()
{
    // Zeroed beforehand, so that path reads as "" when the finder writes nothing.
    char sz[4096] = {};
    const int r = UPDTFindVoltoMovePGSQL(sz, sizeof(sz));
    return {r, sz};
}

class MoveSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty target only removes the link, so a test starts without a link left by an
        // earlier one.
        LinkService("");
        ClearSyslog();
    }
    void TearDown() override
    {
        RemoveAll(kMoveSysDir);
        ::unlink(kMoveLink);
    }
};

TEST_F(MoveSteps, FinderArgumentsAndNothingToMove)
{
    char sz[8];
    EXPECT_EQ(UPDTFindVoltoMovePGSQL(nullptr, 8), -1);
    EXPECT_EQ(UPDTFindVoltoMovePGSQL(sz, 0), -1);

    // A volume with room is mounted, so the empty answer below comes from the missing database and
    // not from a lack of volumes.
    MountedVolume v1("/volume1", "ext4", 32);
    ASSERT_TRUE(v1.ok());
    LayDatabase(-1);
    EXPECT_EQ(Find().result, 0);
    EXPECT_EQ(Find().path, "");
    EXPECT_TRUE(SyslogContains("not found /var/database/pgsql"));
}

TEST_F(MoveSteps, FinderTakesTheFirstInternalVolumeWithRoom)
{
    MountedVolume v1("/volume1", "ext4", 32);
    MountedVolume v2("/volume2", "ext4", 64);
    MountedVolume usb("/volumeUSB1/usbshare", "ext4", 64);
    ASSERT_TRUE(v1.ok() && v2.ok() && usb.ok());
    // Free space is measured because the file system's own data takes part of the volume; the rows
    // are built on these numbers and not on 32 and 64.
    const unsigned long long avail1 = KIVOFSGetFSAvailSize("/volume1");
    const unsigned long long avail2 = KIVOFSGetFSAvailSize("/volume2");
    // The rows need the first volume to be the smaller one; otherwise a database too big for it
    // could not fit the second.
    ASSERT_LT(avail1, avail2);

    // A volume fits only when its free space is greater than the database, so a size equal to
    // avail1 goes on to /volume2. When no volume fits, the result is the size in whole MiB plus
    // one: 300 MiB gives 301, and a size of 50.4 MiB would give 51.
    struct Row {
        const char* name;
        unsigned long long size;
        Found want;
    } rows[] = {
        {"fits the first", avail1 - 1, {0, "/volume1"}},
        {"exactly the first's free space", avail1, {0, "/volume2"}},
        {"one byte under the second's", avail2 - 1, {0, "/volume2"}},
        {"exactly the second's", avail2, {static_cast<int>(avail2 / kMiB) + 1, ""}},
        {"300 MiB", 300 * kMiB, {301, ""}},
    };
    for (const Row& row : rows) {
        // The database lies outside the volumes, so laying it does not change the free space
        // measured above.
        LayDatabase(static_cast<long long>(row.size));
        ClearSyslog();
        const Found got = Find();
        EXPECT_EQ(got.result, row.want.result) << row.name;
        EXPECT_EQ(got.path, row.want.path) << row.name;
        if (row.want.result > 0) {
            // Three volumes are mounted, and the expected 3 covers them all, the USB one included,
            // which is then counted again as external.
            EXPECT_TRUE(SyslogContains("[UPDTFindVoltoMovePGSQL] Find [3] internal volume, external volume count= [1]"))
                << row.name;
        }
    }
}

TEST_F(MoveSteps, FinderWithOnlyExternalVolumes)
{
    MountedVolume usb("/volumeUSB1/usbshare", "ext4", 32);
    ASSERT_TRUE(usb.ok());
    LayDatabase(4096);
    // Without an internal volume the finder answers 0 and no path, the same as for nothing to
    // move, and does not ask for room.
    EXPECT_EQ(Find().result, 0);
    EXPECT_EQ(Find().path, "");
    EXPECT_FALSE(SyslogContains("internal volume"));
}

TEST_F(MoveSteps, FinderLeavesAMovedDatabaseAlone)
{
    MountedVolume v1("/volume1", "ext4", 32);
    ASSERT_TRUE(v1.ok());
    LayDatabase(4096);
    // A link to the system partition's copy is no move.
    LinkService(kMoveSysDir);
    // The link's target decides, not the mere presence of a link: this one points back at the
    // system directory, so a volume is still offered.
    EXPECT_EQ(Find().path, "/volume1");
    // A link onto a volume is, whether or not the volume is there now.
    MustRun("mkdir -p /volume1/@database/pgsql");
    for (const char* target : {"/volume1/@database/pgsql", "/volume7/@database/pgsql"}) {
        LinkService(target);
        ClearSyslog();
        const Found got = Find();
        EXPECT_EQ(got.result, 0) << target;
        EXPECT_EQ(got.path, "") << target;
        EXPECT_TRUE(SyslogContains("pgsql has already on data volume")) << target;
    }
}

// Adds to the plain fixture a mounted volume, the marker with the volume's id and a space tool
// that knows this id. A test starts with the move pending and lays the saved directory itself when
// it needs one.
class PendingMove : public MoveSteps {
protected:
    void SetUp() override
    {
        MoveSteps::SetUp();
        volume_ = std::make_unique<MountedVolume>("/volume1", "ext4", 32);
        ASSERT_TRUE(volume_->ok());
        InstallCannedTool("/usr/kivo/bin/spacetool");
        CannedAnswer("spacetool", "--get-volpath 3f2a-77", "/volume1\n");
        WriteFile("/.pgsql_bkp", "3f2a-77\n");
    }
    void TearDown() override
    {
        ::unlink("/.pgsql_bkp");
        volume_.reset();
        MoveSteps::TearDown();
    }
    static std::string Link()
    {
        char sz[256] = {};
        return ::readlink(kMoveLink, sz, sizeof(sz) - 1) > 0 ? sz : "";
    }
    // Held by pointer so that the volume can be made in SetUp and given up in TearDown, before the
    // base class clears the rest.
    std::unique_ptr<MountedVolume> volume_;
};

TEST_F(PendingMove, SavedDirectoryBecomesTheData)
{
    WriteFile("/volume1/@pgsql/PG_VERSION", "15\n");
    EXPECT_EQ(IsPgSQLBackupExist(), 1);
    EXPECT_EQ(RenamePgSQL(), 0);
    EXPECT_EQ(ReadFile("/volume1/@database/pgsql/PG_VERSION"), "15\n");
    // The saved directory is renamed and not copied, so nothing is left under the old name.
    EXPECT_FALSE(FileExists("/volume1/@pgsql"));
    EXPECT_EQ(Link(), "/volume1/@database/pgsql");
    EXPECT_EQ(IsPgSQLBackupExist(), 0);
    EXPECT_TRUE(SyslogContains("Restore pgsql database..."));
    // The list is compared whole, so the space tool must have been asked exactly once.
    EXPECT_EQ(ReadFakeArgs("spacetool"), (std::vector<std::string>{"--get-volpath 3f2a-77"}));
}

TEST_F(PendingMove, NothingSavedStillSetsTheLink)
{
    // A missing saved directory is no failure: the link is set and the marker removed, so the move
    // is not tried again.
    EXPECT_EQ(RenamePgSQL(), 0);
    EXPECT_TRUE(SyslogContains("Skip restore pgSQL, because not found [/volume1/@pgsql]"));
    EXPECT_EQ(Link(), "/volume1/@database/pgsql");
    EXPECT_FALSE(FileExists("/.pgsql_bkp"));
}

TEST_F(PendingMove, FailuresKeepTheMarker)
{
    // A data directory already in place: the rename cannot replace it.
    WriteFile("/volume1/@pgsql/PG_VERSION", "15\n");
    // rename replaces a directory only when it is empty, and this file makes the target non-empty.
    WriteFile("/volume1/@database/pgsql/PG_VERSION", "14\n");
    EXPECT_EQ(RenamePgSQL(), -1);
    EXPECT_TRUE(SyslogContains("Can not restore pgSQL, failed to rename [/volume1/@pgsql] to "
                               "[/volume1/@database/pgsql]"));
    // Marker and saved data both stay after a failure, so the move can be tried again, and no link
    // points at the other data.
    EXPECT_TRUE(FileExists("/.pgsql_bkp"));
    EXPECT_EQ(ReadFile("/volume1/@pgsql/PG_VERSION"), "15\n");
    EXPECT_EQ(Link(), "");

    // The space tool knows no such volume.
    CannedAnswer("spacetool", "--get-volpath 3f2a-77", "");
    EXPECT_EQ(RenamePgSQL(), -1);
    EXPECT_TRUE(SyslogContains("failed to read volume from 3f2a-77"));
    EXPECT_TRUE(FileExists("/.pgsql_bkp"));

    ::unlink("/.pgsql_bkp");
    // A missing marker is an error here and not "nothing to do", so a caller has to ask for a
    // pending move first.
    EXPECT_EQ(RenamePgSQL(), -1);
    EXPECT_TRUE(SyslogContains("failed to read /.pgsql_bkp"));
}

TEST_F(PendingMove, VolumeIdIsOneArgument)
{
    // A shell would split this id at the semicolon and run the touch commands in it. The two files
    // it names must not appear, which shows that the id reaches the tool as plain text.
    const std::string id = "x; touch /tmp/pwned $(touch /tmp/pwned2)";
    WriteFile("/.pgsql_bkp", id + "\nsecond line\n");
    char sz[512];
    // Only the first line is the id, and it comes back without its newline.
    ASSERT_EQ(UPDTReadUUID("/.pgsql_bkp", sz, sizeof(sz)), 0);
    EXPECT_EQ(std::string(sz), id);
    EXPECT_EQ(UPDTReadUUID("/.pgsql_bkp", sz, 0), -1);
    // The tool has no canned answer for this id, so the lookup fails, yet the call is recorded
    // with the whole id.
    EXPECT_EQ(UPDTGetVolPathByUUID(id.c_str(), sz, sizeof(sz)), -1);
    EXPECT_EQ(ReadFakeArgs("spacetool"), (std::vector<std::string>{"--get-volpath " + id}));
    EXPECT_FALSE(FileExists("/tmp/pwned"));
    EXPECT_FALSE(FileExists("/tmp/pwned2"));
}

}  // namespace

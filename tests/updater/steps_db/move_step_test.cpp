// The move of the database directory onto a data volume, whole: the copy,
// the service link and the switch, a pending move finished, and what a
// device without room, without RAID or with a failed copy ends with.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "storage_fixture.h"
#include "steps/config_steps.h"
#include "steps/pgsql/pgsql_steps.h"
#include "tests/fakes/get_key_value.h"

using namespace kivo::test;

namespace {

const char* kMoveStepSysDir = "/var/database/pgsql";
const char* kMoveStepLink = "/var/services/pgsql";
const char* kInfo = "/etc/kivoinfo.conf";

std::string Link()
{
    // The buffer is zeroed and its last byte held back because readlink writes no terminator. A
    // missing link, or a path that is no link, gives "".
    char sz[256] = {};
    return ::readlink(kMoveStepLink, sz, sizeof(sz) - 1) > 0 ? sz : "";
}

class MovePgsql : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallGetKeyValueFake();
        // The step reads two settings files: the defaults name the model's abilities, and the
        // other one receives runpgsql. Both start from known text so that the tests can compare
        // the whole settings file.
        WriteFile("/etc.defaults/kivoinfo.conf", "unique=\"nas\"\nsupportraid=\"yes\"\n");
        WriteFile(kInfo, "hostname=\"nas\"\n");
        RemoveAll(kMoveStepSysDir);
        WriteFile(std::string(kMoveStepSysDir) + "/PG_VERSION", "15\n", 0600);
        WriteFile(std::string(kMoveStepSysDir) + "/base/1/1259", std::string(8192, 'd'), 0600);
        // Ownership is set after the files exist, since chown -R reaches only what is there. The
        // copy test later looks for uid 1024 on the volume.
        MustRun(std::string("chown -R 1024:100 ") + kMoveStepSysDir + " && chmod 0700 " + kMoveStepSysDir);
        ::unlink(kMoveStepLink);
        MustRun("mkdir -p /var/services");
        ::unlink("/.pgsql_bkp");
        volume_ = std::make_unique<MountedVolume>("/volume1", "ext4", 32);
        ASSERT_TRUE(volume_->ok());
        ClearSyslog();
    }
    void TearDown() override
    {
        volume_.reset();
        RemoveAll(kMoveStepSysDir);
        ::unlink(kMoveStepLink);
    }
    std::unique_ptr<MountedVolume> volume_;
};

TEST_F(MovePgsql, DatabaseCopiedOntoTheVolume)
{
    ASSERT_EQ(UpdateMovePgSQL(), 0);
    EXPECT_EQ(ReadFile("/volume1/@database/pgsql/PG_VERSION"), "15\n");
    EXPECT_EQ(ReadFile("/volume1/@database/pgsql/base/1/1259"), std::string(8192, 'd'));
    struct stat st;
    // The parent folder must get the owner as well, not just the files copied under it.
    ASSERT_EQ(::stat("/volume1/@database", &st), 0);
    EXPECT_EQ(st.st_uid, 1024u);
    EXPECT_EQ(st.st_gid, 100u);
    ASSERT_EQ(::stat("/volume1/@database/pgsql/PG_VERSION", &st), 0);
    EXPECT_EQ(st.st_uid, 1024u);
    EXPECT_EQ(Link(), "/volume1/@database/pgsql");
    // Comparing the whole file shows that hostname survived and runpgsql was added once. After the
    // second run the same text proves that the line was not appended again.
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nrunpgsql=\"yes\"\n");
    // The system partition's copy stays; the link decides.
    EXPECT_TRUE(FileExists(std::string(kMoveStepSysDir) + "/PG_VERSION"));

    // The second walk finds the database moved.
    ClearSyslog();
    EXPECT_EQ(UpdateMovePgSQL(), 0);
    EXPECT_TRUE(SyslogContains("pgsql has already on data volume"));
    EXPECT_EQ(Link(), "/volume1/@database/pgsql");
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nrunpgsql=\"yes\"\n");
}

TEST_F(MovePgsql, NoRoomNoMove)
{
    // truncate makes a sparse file, so 300 MiB of length need no such room on the system
    // partition. The size asked for is the whole MiB plus one: 300 MiB and the few KB beside it
    // give 301.
    MustRun(std::string("truncate -s 300M ") + kMoveStepSysDir + "/base/1/big");
    EXPECT_EQ(UpdateMovePgSQL(), -1);
    EXPECT_TRUE(SyslogContains("Please make [301] MB free space and try again."));
    // The finder's positive result is the room needed in MB, while the step itself turns it into
    // -1.
    EXPECT_TRUE(SyslogContains("Not found volume for pgsql: ret=301"));
    EXPECT_EQ(Link(), "");
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\n");
}

TEST_F(MovePgsql, FailedCopyLeavesTheServiceAlone)
{
    // A file where the copy's folder must go.
    WriteFile("/volume1/@database/pgsql", "in the way\n");
    EXPECT_EQ(UpdateMovePgSQL(), -1);
    EXPECT_TRUE(SyslogContains("Failed to move pgsql to /volume1/@database/pgsql"));
    // The link and runpgsql come only after a good copy, so a failed one leaves the service
    // without a link and the settings as they were.
    EXPECT_EQ(Link(), "");
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\n");
}

TEST_F(MovePgsql, ModelWithoutRaidAndPendingMove)
{
    WriteFile("/etc.defaults/kivoinfo.conf", "unique=\"nas\"\nsupportraid=\"no\"\n");
    // Only the link and the switch are checked for this model, not a copy of the files.
    EXPECT_EQ(UpdateMovePgSQL(), 0);
    EXPECT_EQ(Link(), "/volume1/@database/pgsql");
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nrunpgsql=\"yes\"\n");

    WriteFile("/etc.defaults/kivoinfo.conf", "unique=\"nas\"\nsupportraid=\"yes\"\n");
    // Settings and link go back to their state before the move, so the checks below see what the
    // pending move sets.
    WriteFile(kInfo, "hostname=\"nas\"\n");
    ::unlink(kMoveStepLink);
    InstallCannedTool("/usr/kivo/bin/spacetool");
    // The marker file holds a volume id, and this canned answer turns that id into the volume's
    // path.
    CannedAnswer("spacetool", "--get-volpath 3f2a-77", "/volume1\n");
    WriteFile("/.pgsql_bkp", "3f2a-77\n");
    WriteFile("/volume1/@pgsql/PG_VERSION", "15\n");
    EXPECT_EQ(UpdateMovePgSQL(), 0);
    EXPECT_EQ(ReadFile("/volume1/@database/pgsql/PG_VERSION"), "15\n");
    EXPECT_EQ(Link(), "/volume1/@database/pgsql");
    // The marker goes once the move is finished; if it stayed, the next run would find the move
    // pending again.
    EXPECT_FALSE(FileExists("/.pgsql_bkp"));
}

}  // namespace

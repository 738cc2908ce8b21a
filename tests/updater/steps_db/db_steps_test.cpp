// The dump and drop steps against a real PostgreSQL server on a real volume:
// what lands in "<volume>/.@pgsql_upgrade", what the server still holds, and
// how a start script or a dump that fails is reported.
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "devroot.h"
#include "pg_cluster.h"
#include "services_fixture.h"
#include "steps/config_steps.h"
#include "steps/pgsql/pgsql_steps.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// Runs the dump and drop steps against a live PostgreSQL server and checks the dump files, the
// recorded tool calls and the databases that remain. The server's cluster is made once for the
// suite, so a test that drops a database has to put it back. Each test gets a newly mounted volume
// and cleared records, and forced script failures are lifted at set-up. Both steps start the
// server themselves and stop it afterwards, which the script record and the missing pid file show.
const char* kDumpDir = "/volume1/.@pgsql_upgrade";
// The order counts: the recorded pg_dump calls are compared with this list as a sequence.
// mediaserver is absent because it is dropped, not dumped.
const std::vector<std::string> kDumped = {"photo", "download", "surveillance", "roundcubemail"};

class DatabaseSteps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A failure here is kept in made_ and why_, and SetUp then reports the reason in each test
        // instead of letting the steps run without a cluster.
        made_ = MakePgCluster(&why_);
        InstallCannedTool("/usr/kivo/bin/kivoindex");
    }
    static void TearDownTestSuite() { StopPgServer(); }

    void SetUp() override
    {
        ASSERT_TRUE(made_) << why_;
        volume_ = std::make_unique<MountedVolume>("/volume1", "ext4", 32);
        ASSERT_TRUE(volume_->ok());
        ResetPgRecords();
        InstallCannedTool("/usr/kivo/bin/kivoindex");
        // Lifts an exit code forced by an earlier test, which would otherwise make the start
        // script fail here too.
        RemoveAll("/tmp/rc.exit");
        ClearSyslog();
    }
    void TearDown() override
    {
        // The server is stopped before the volume goes away, whatever state the test left it in.
        StopPgServer();
        volume_.reset();
    }

    static std::string Dump(const std::string& db) { return ReadFile(std::string(kDumpDir) + "/" + db + ".sql"); }

    static bool made_;
    static std::string why_;
    std::unique_ptr<MountedVolume> volume_;
};

bool DatabaseSteps::made_ = false;
std::string DatabaseSteps::why_;

// A dump without the random key pg_dump puts in its \restrict lines.
std::string Stable(const std::string& dump)
{
    std::string out;
    size_t pos = 0;
    while (pos < dump.size()) {
        size_t nl = dump.find('\n', pos);
        // Moves past the newline so that it stays part of the line; a last line without one ends
        // at the end of the text, which also ends the loop.
        nl = nl == std::string::npos ? dump.size() : nl + 1;
        const std::string line = dump.substr(pos, nl - pos);
        // rfind with position 0 tests for a prefix, so the words inside a row of data do not
        // remove that row.
        if (line.rfind("\\restrict ", 0) != 0 && line.rfind("\\unrestrict ", 0) != 0)
            out += line;
        pos = nl;
    }
    return out;
}

bool ServerStopped()
{
    // PostgreSQL keeps postmaster.pid in its data directory while it runs and removes it on an
    // orderly shutdown.
    return !FileExists(std::string(kPgData) + "/postmaster.pid");
}

TEST_F(DatabaseSteps, FourDatabasesDumpedOntoTheFirstVolume)
{
    ASSERT_EQ(UpdateBackupPgSqlDB(), 0);
    EXPECT_EQ(RcRecord(), (std::vector<std::string>{"S20pgsql.sh start", "S20pgsql.sh stop"}));
    EXPECT_TRUE(ServerStopped());
    struct stat st;
    // lstat does not follow a link, so the mode checked belongs to the entry itself.
    ASSERT_EQ(::lstat(kDumpDir, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    std::vector<std::string> calls;
    for (const auto& db : kDumped) {
        // The -C option makes pg_dump write the CREATE DATABASE statement, which the check below
        // looks for.
        calls.push_back("0 -C -o -U admin " + db);
        const std::string dump = Dump(db);
        EXPECT_NE(dump.find("CREATE DATABASE " + db), std::string::npos) << db;
        EXPECT_NE(dump.find("row of " + db), std::string::npos) << db;
    }
    EXPECT_EQ(PgToolCalls("pg_dump"), calls);
    EXPECT_EQ(ReadFakeArgs("kivoindex"), (std::vector<std::string>{"-R all"}));
    EXPECT_FALSE(FileExists(std::string(kDumpDir) + "/mediaserver.sql"));

    // The second walk takes the same dumps again.
    const std::string first = Stable(Dump("photo"));
    ASSERT_EQ(UpdateBackupPgSqlDB(), 0);
    EXPECT_EQ(Stable(Dump("photo")), first);
}

TEST_F(DatabaseSteps, FailedDumpKeepsTheOneTakenBeforeAndFails)
{
    ASSERT_EQ(UpdateBackupPgSqlDB(), 0);
    const std::string good = Dump("download");
    // Makes the dump of this one database fail with code 1, while the good file from the first run
    // is in place.
    ResetPgRecords("download");
    EXPECT_EQ(UpdateBackupPgSqlDB(), -1);
    EXPECT_EQ(Dump("download"), good);
    // A failed dump must leave no partial file next to the kept one.
    EXPECT_FALSE(FileExists(std::string(kDumpDir) + "/download.sql.part"));
    EXPECT_NE(Dump("roundcubemail").find("row of roundcubemail"), std::string::npos);
    EXPECT_TRUE(SyslogContains("failed to dump database [download], ret=1"));
    EXPECT_TRUE(SyslogContains("UpdateBackupPgSqlDB, err: -1"));
}

TEST_F(DatabaseSteps, StartScriptFailureFailsBothSteps)
{
    SetRcExit("S20pgsql.sh", 1);
    EXPECT_EQ(UpdateBackupPgSqlDB(), -1);
    EXPECT_TRUE(SyslogContains("failed to start postgre database."));
    // The step still tries to stop the server after a failed start, so both messages appear.
    EXPECT_TRUE(SyslogContains("failed to stop postgre database."));
    // The dumps were still tried (and failed with no server).
    EXPECT_EQ(PgToolCalls("pg_dump").size(), kDumped.size());
    EXPECT_EQ(UpdateDropMediaDB(), -1);
    EXPECT_TRUE(SyslogContains("UpdateDropMediaDB, err: -1"));
    // The database is still there.
    RemoveAll("/tmp/rc.exit");
    const auto dbs = PgDatabases();
    EXPECT_NE(std::find(dbs.begin(), dbs.end(), "mediaserver"), dbs.end());
}

TEST_F(DatabaseSteps, NoVolumeNoDumpAndAPlantedLinkIsRefused)
{
    // Having no volume is not an error: the step returns 0 without calling pg_dump or the index
    // tool.
    volume_.reset();
    EXPECT_EQ(UpdateBackupPgSqlDB(), 0);
    EXPECT_TRUE(PgToolCalls("pg_dump").empty());
    EXPECT_TRUE(ReadFakeArgs("kivoindex").empty());

    volume_ = std::make_unique<MountedVolume>("/volume1", "ext4", 32);
    ASSERT_TRUE(volume_->ok());
    // The dump folder is now a link to another place. The step must refuse it before the first
    // dump, so nothing appears in the target.
    MustRun("mkdir -p /tmp/elsewhere && ln -s /tmp/elsewhere /volume1/.@pgsql_upgrade");
    EXPECT_EQ(UpdateBackupPgSqlDB(), -1);
    EXPECT_TRUE(PgToolCalls("pg_dump").empty());
    EXPECT_EQ(RunText("ls -A /tmp/elsewhere"), "");
}

TEST_F(DatabaseSteps, MediaDatabaseDroppedAsAdmin)
{
    ASSERT_EQ(UpdateDropMediaDB(), 0);
    EXPECT_EQ(PgToolCalls("dropdb"), (std::vector<std::string>{"1024 mediaserver"}));
    EXPECT_EQ(ReadFakeArgs("kivoindex"), (std::vector<std::string>{"-R all"}));
    EXPECT_TRUE(ServerStopped());
    const auto dbs = PgDatabases();
    EXPECT_EQ(std::find(dbs.begin(), dbs.end(), "mediaserver"), dbs.end());
    EXPECT_NE(std::find(dbs.begin(), dbs.end(), "photo"), dbs.end());
    // The second walk finds nothing to drop: still a success.
    EXPECT_EQ(UpdateDropMediaDB(), 0);
    // Puts the database back for the other tests, since the cluster is shared and one of them
    // expects mediaserver to exist.
    EXPECT_TRUE(PgCreateDatabase("mediaserver"));
}

}  // namespace

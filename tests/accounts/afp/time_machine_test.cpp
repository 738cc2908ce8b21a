/*
 * Checks that the time machine share setting follows renames and deletions of its share, how it is
 * read back, and that a query of the AFP transports leaves the Apple lock free. The fixture lays a
 * fresh configuration and a recorded avahi script for each of its tests, so that a needed restart
 * can be told from a needless one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_afp.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "services_fixture.h"

namespace kivo::test {
namespace {

// Reads a key back from the configuration. The zeroed buffer makes a missing key look like an
// empty one.
std::string Key(const char* key)
{
    char v[512] = {};
    KVLIBCFileGetKeyValue("/etc/kivoinfo.conf", key, v, sizeof v, 0);
    return v;
}

class TimeMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallRcScripts({"S99avahi.sh"});
        WriteFile("/etc/kivoinfo.conf", "runafp=\"yes\"\ntime_machine_share=\"tmbackup\"\ntime_machine_share_map=\"tmbackup\"\n");
        ClearRcRecord();
        // A code left by an earlier test must not satisfy a check here.
        KVLIBCErrSet(0, nullptr, 0);
    }
};

TEST_F(TimeMachine, RenameFollowsOnlyTheTimeMachineShare)
{
    ASSERT_EQ(KIVOAFPTimeMachineSet("Media", "Movies"), 0);
    EXPECT_EQ(Key(SZK_TIME_MACHINE_SHARE), "tmbackup");
    EXPECT_TRUE(RcRecord().empty()) << "another share's rename changes nothing";

    // The old name differs in case from the stored "tmbackup" and still has to match.
    ASSERT_EQ(KIVOAFPTimeMachineSet("TMBackup", "Backups"), 0);
    EXPECT_EQ(Key(SZK_TIME_MACHINE_SHARE), "Backups");
    EXPECT_EQ(Key(SZK_TIME_MACHINE_SHARE_MAP), "Backups");
    // Two keys change, but avahi restarts once.
    EXPECT_EQ(RcRecord(), std::vector<std::string>{"S99avahi.sh restart"});

    ClearRcRecord();
    // The stored name is "Backups" by now, so only the missing old name lets this through.
    ASSERT_EQ(KIVOAFPTimeMachineSet(nullptr, "Other"), 0) << "without an old name it is set";
    EXPECT_EQ(Key(SZK_TIME_MACHINE_SHARE), "Other");
    EXPECT_EQ(RcRecord().size(), 1u);
    EXPECT_EQ(KIVOAFPTimeMachineSet("x", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    WriteFile("/etc/kivoinfo.conf", "runafp=\"yes\"\n");
    ClearRcRecord();
    ASSERT_EQ(KIVOAFPTimeMachineSet("Backups", "B2"), 0);
    EXPECT_EQ(Key(SZK_TIME_MACHINE_SHARE), "") << "no share set: a rename sets none";
    EXPECT_TRUE(RcRecord().empty());
}

TEST_F(TimeMachine, DeleteClearsTheShareAndKeepsTheMap)
{
    // Another share's deletion must neither clear the setting nor restart avahi.
    ASSERT_EQ(KIVOAFPTimeMachineDel("Media"), 0);
    EXPECT_EQ(Key(SZK_TIME_MACHINE_SHARE), "tmbackup");
    EXPECT_TRUE(RcRecord().empty());
    ASSERT_EQ(KIVOAFPTimeMachineDel("TMBackup"), 0);
    EXPECT_EQ(Key(SZK_TIME_MACHINE_SHARE), "");
    EXPECT_EQ(Key(SZK_TIME_MACHINE_SHARE_MAP), "tmbackup");
    EXPECT_EQ(RcRecord(), std::vector<std::string>{"S99avahi.sh restart"});
    EXPECT_EQ(KIVOAFPTimeMachineDel(nullptr), -1);
}

// The answer is 1 for a name, 0 for an empty one and -1 for an error.
TEST_F(TimeMachine, Get)
{
    char buf[64];
    EXPECT_EQ(KIVOAFPTimeMachineGet(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "tmbackup");
    // "tmbackup" needs 9 bytes with its terminator.
    char small[4];
    EXPECT_EQ(KIVOAFPTimeMachineGet(small, sizeof small), -1) << "a cut name would name another share";
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    // A size of zero is a bad parameter, not a buffer that is too small.
    EXPECT_EQ(KIVOAFPTimeMachineGet(buf, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    WriteFile("/etc/kivoinfo.conf", "time_machine_share=\"\"\n");
    EXPECT_EQ(KIVOAFPTimeMachineGet(buf, sizeof buf), 0);
}

TEST(AfpTransports, TheLockGoesOnEveryAnswer)
{
    // The answers themselves are not checked here, only that the lock is free after each.
    for (const char* conf : {"- -tcp\n", "", "- -tcp -ddp\n"}) {
        WriteFile(SZF_AFPD_CONF, conf);
        KIVOAFPQueryNetwork();
        // Held shared still, the exclusive request of this process would fail.
        ASSERT_EQ(KVLIBCFileLock(KVLIB_LOCK_APPLE | KVLIB_LOCK_EX, 0), 0) << conf;
        // Let go again, so that the next round starts without a lock of the test's own.
        KVLIBCFileUnlock(KVLIB_LOCK_APPLE);
    }
    // A configuration that cannot be opened is a way out of its own, and must free the lock too.
    RemoveAll(SZF_AFPD_CONF);
    EXPECT_EQ(KIVOAFPQueryNetwork(), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_EQ(KVLIBCFileLock(KVLIB_LOCK_APPLE | KVLIB_LOCK_EX, 0), 0);
    KVLIBCFileUnlock(KVLIB_LOCK_APPLE);
}

}  // namespace
}  // namespace kivo::test

/*
 * Checks how partition geometry is read from sfdisk and matched against a table of known layouts.
 * The first tests use literal lines or a fake sfdisk that prints a fixed one, covering parsing,
 * command arguments and refusals; the KnownLayout tests write real partition tables to disk images
 * and run the device's tool on them. The last test checks the layout table and its index lookup
 * directly. Tests that use a fake or an image install their tool first, because they share the
 * same paths.
 */
#include <gtest/gtest.h>

#include "devroot.h"
#include "kivo_partition.h"
#include "kvlib_error.h"
#include "sdk/storage/partition/internal.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// RCPartitionConfigs returns a size in sectors, so failure is the all-ones value, not a negative
// number.
constexpr unsigned long long kFail = ~0ULL;

// A fake tool that prints a fixed first line, for the parse cases.
void FakeSfdiskPrints(const std::string& line)
{
    DebianSfdisk();
    // The %b format expands backslash escapes inside the text, which is why callers write a
    // doubled backslash before the n. The text sits in single quotes in the script, so it must not
    // contain one itself.
    InstallFake("/usr/sbin/sfdisk",
                "echo \"$@\" >> /tmp/fake.sfdisk.args\nprintf '%b' '" + line + "'");
}

// Expected outcome of one line; the numbers are compared only when ok is true.
struct LineCase {
    const char* line;
    bool ok;
    unsigned long long start, size;
    int type;
};

TEST(SfdiskLine, FieldsAndRefusals)
{
    // The columns are device, start, end, size and type. The end is not returned: in the first row
    // it is 63 + 273042 - 1 = 273104. The type is read as hexadecimal, so "183" is 387 and does
    // not fit in a byte.
    const LineCase cases[] = {
        {"/dev/sda1 63 273104 273042 83\n", true, 63, 273042, 0x83},
        {"/dev/sda2\t273105\t1060289\t787185\t82", true, 273105, 787185, 0x82},
        {"  /dev/sda1   256 4980735 4980480 fd  trailing words\n", true, 256, 4980480, 0xFD},
        {"/dev/sda1 63 273104 273042\n", false, 0, 0, 0},   // no type field
        {"/dev/sda1 63 273104 273042 \n", false, 0, 0, 0},  // blank where the type should be
        {"", false, 0, 0, 0},
        {"Disk /dev/sda: 10 MiB, 10485760 bytes, 20480 sectors\n", false, 0, 0, 0},
        {"/dev/sda1 -63 273104 273042 83", false, 0, 0, 0},
        {"/dev/sda1 63 273104 273042 183", false, 0, 0, 0},  // a type id is one byte
        {"/dev/sda1 63 x 99999999999999999999999 83", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        unsigned long long start = 1, size = 1;
        int type = 1;
        EXPECT_EQ(kivo::storage::ParseSfdiskLine(c.line, &start, &size, &type), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(start, c.start) << c.line;
            EXPECT_EQ(size, c.size) << c.line;
            EXPECT_EQ(type, c.type) << c.line;
        }
    }
}

TEST(RCPartitionConfigs, RunsTheToolWithThePartitionAndDisk)
{
    // The fake appends to its log, so entries left by another test would upset the count of two
    // below.
    RemoveAll("/tmp/fake.sfdisk.args");
    FakeSfdiskPrints("/dev/sdq1 63 273104 273042 83\\n");
    unsigned long long start = 0;
    int type = 0;
    EXPECT_EQ(RCPartitionConfigs(1, "/dev/sdq", &start, &type), 273042ULL);
    EXPECT_EQ(start, 63ULL);
    EXPECT_EQ(type, 0x83);
    // A bare name is accepted and gets its "/dev/" prefix, and either output pointer may be null.
    EXPECT_EQ(RCPartitionConfigs(2, "sdq", nullptr, nullptr), 273042ULL);
    const auto args = ReadFakeArgs("sfdisk");
    ASSERT_EQ(args.size(), 2U);
    EXPECT_EQ(args[0], "-l -uS -N1 /dev/sdq");
    EXPECT_EQ(args[1], "-l -uS -N2 /dev/sdq");
}

TEST(RCPartitionConfigs, FailuresLeaveTheOutsAlone)
{
    // The start field is readable here but the size is missing. The start must still not reach the
    // caller: outputs are written only once the whole line has parsed.
    FakeSfdiskPrints("/dev/sdq1 63 273104\\n");
    unsigned long long start = 7;
    int type = 7;
    EXPECT_EQ(RCPartitionConfigs(1, "sdq", &start, &type), kFail);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT);
    EXPECT_EQ(start, 7ULL);
    EXPECT_EQ(type, 7);

    FakeSfdiskPrints("");
    EXPECT_EQ(RCPartitionConfigs(1, "sdq", &start, &type), kFail);
    // Partition numbers begin at 1, so zero and negative numbers are refused.
    EXPECT_EQ(RCPartitionConfigs(0, "sdq", &start, &type), kFail);
    EXPECT_EQ(RCPartitionConfigs(-1, "sdq", &start, &type), kFail);
    EXPECT_EQ(RCPartitionConfigs(1, nullptr, &start, &type), kFail);
    EXPECT_EQ(start, 7ULL);
}

TEST(RCPartitionConfigs, RefusesNamesThatWouldChangeTheCommand)
{
    RemoveAll("/tmp/fake.sfdisk.args");
    // The fake would answer with a valid line, so a name that slipped through would return 273042
    // instead of the failure value.
    FakeSfdiskPrints("/dev/sdq1 63 273104 273042 83\\n");
    // A name the 64-byte command would cut into another device's name, and
    // names that would add to the shell command.
    const std::string longName = "/dev/" + std::string(40, 'a');
    for (const char* bad : {longName.c_str(), "sda;touch /tmp/owned", "sda b", "$(id)", "", "/dev/"}) {
        EXPECT_EQ(RCPartitionConfigs(1, bad, nullptr, nullptr), kFail) << bad;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << bad;
    }
    EXPECT_TRUE(ReadFakeArgs("sfdisk").empty());
    EXPECT_FALSE(FileExists("/tmp/owned"));
}

// The device's tool over Debian's: real partition tables on image disks.
class KnownLayout : public ::testing::Test {
protected:
    void SetUp() override { InstallDeviceSfdisk(); }
    static std::string Script(const std::string& parts) { return "label: dos\n" + parts; }
};

TEST_F(KnownLayout, RealTablesAgainstTheLayoutTable)
{
    // Each row gives the partitions, the kind asked for (1 for RAID, 0 for plain) and the expected
    // match. Starts, sizes and types must agree exactly: 273041 sectors instead of 273042 is no
    // match, and neither is a plain table asked for as RAID.
    struct Case {
        const char* name;
        std::string parts;
        int kind;
        int match;
        int id;
    } cases[] = {
        {"plain layout 1", "start=63, size=273042, type=83\nstart=273105, size=787185, type=82\n", 0, 1, 1},
        {"plain layout 1 asked as RAID", "start=63, size=273042, type=83\nstart=273105, size=787185, type=82\n", 1, 0, 0},
        {"RAID layout 7", "start=256, size=4980480, type=fd\nstart=4980736, size=4194304, type=fd\n", 1, 1, 7},
        {"RAID layout 1", "start=63, size=1574307, type=fd\nstart=1574370, size=787185, type=fd\n", 1, 1, 1},
        {"plain layout 5", "start=63, size=722862, type=83\nstart=722925, size=594405, type=82\n", 0, 1, 5},
        {"size one sector short", "start=63, size=273041, type=83\nstart=273105, size=787185, type=82\n", 0, 0, 0},
        {"swap type wrong", "start=63, size=273042, type=83\nstart=273105, size=787185, type=83\n", 0, 0, 0},
        {"one partition only", "start=63, size=273042, type=83\n", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The image has to hold the largest table, RAID layout 7, which ends at sector 4980736 +
        // 4194304 = 9175040.
        MakeDiskImage("/dev/sdr", 4700, Script(c.parts));
        // A layout id that no row expects, so an id written without a match would show.
        int id = -5;
        ClearSyslog();
        EXPECT_EQ(KIVOPartitionCheckLayout("/dev/sdr", c.kind, &id), c.match) << c.name;
        EXPECT_EQ(id, c.match ? c.id : -5) << c.name;
    }
    // The log is cleared for each case, so this message belongs to the last one, the table with a
    // single partition. A row added after it would break this check.
    ASSERT_TRUE(SyslogContains("/dev/sdr: dont contain partition [2]"));
    EXPECT_EQ(KIVOPartitionCheckLayout(nullptr, 0, nullptr), 0);
    RemoveAll("/dev/sdr");
}

TEST_F(KnownLayout, GeometryOfARealPartition)
{
    MakeDiskImage("/dev/sdr", 64, Script("start=2048, size=40960, type=83\nstart=43008, size=8192, type=82\n"));
    unsigned long long start = 0;
    int type = 0;
    EXPECT_EQ(RCPartitionConfigs(2, "sdr", &start, &type), 8192ULL);
    EXPECT_EQ(start, 43008ULL);
    EXPECT_EQ(type, 0x82);
    // The table has two partitions, so asking for a third fails instead of returning an empty one.
    EXPECT_EQ(RCPartitionConfigs(3, "sdr", &start, &type), kFail);
    RemoveAll("/dev/sdr");
}

TEST(PartitionLayoutIndex, Lookup)
{
    // Ids are looked up within a kind: id 1 is index 0 for kind 0 but index 6 for kind 1. Id 0 is
    // also accepted, giving 5 for kind 0, the same entry as id 7, and 9 for kind 1. An id the kind
    // lacks, or an unknown kind such as 2, gives -1.
    const struct {
        int id, kind, index;
    } cases[] = {{1, 0, 0}, {7, 0, 5}, {0, 0, 5}, {0, 1, 9}, {1, 1, 6}, {6, 1, 8},
                 {4, 0, -1}, {3, 1, -1}, {5, 1, -1}, {8, 0, -1}, {1, 2, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(KIVOPartitionLayoutIndexGet(c.id, c.kind), c.index) << c.id << "/" << c.kind;
    for (const auto& row : g_rgKivoPartitionLayouts) {
        // Partition 2 follows partition 1 in every shipped layout.
        EXPECT_EQ(row.rgPart[1].ullStart, row.rgPart[0].ullStart + row.rgPart[0].ullSize);
        // The array counts from zero, so this is partition 3, whose type has to follow the row's
        // kind.
        EXPECT_EQ(row.rgPart[2].type, row.kind ? 0xFD : 0x83);
    }
}

}  // namespace

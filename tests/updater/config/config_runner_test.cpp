// The configuration-upgrade runner walked over a copy of the real tables in
// which every row is bound to a recording step, so the admissions can be
// read off in walking order.
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "config/config_upgrade.h"
#include "crash_points.h"
#include "devroot.h"
#include "steps/common/step_common.h"

using kivo::test::ClearSyslog;
using kivo::test::SyslogContains;
using kivo::test::SyslogLines;
using kivo::test::WriteFile;

namespace {

constexpr auto NET = UPDT_EVENT_BEFORE_NETWORK_START;
constexpr auto SPACE = UPDT_EVENT_BEFORE_SPACE_ASSEMBLE;
constexpr auto CORVD = UPDT_EVENT_BEFORE_CORVD_START;
constexpr auto SVC = UPDT_EVENT_BEFORE_SERVICE_START;
constexpr auto ALL = UPDT_EVENT_ALL;

struct Row {
    unsigned int threshold;
    const char* name;
    UPDT_CONFIG_EVENT event;
};

// The tables as the device defines them, written out independently of the
// source so that a slip in either shows.
const Row kTable1[] = {
    {659, "UpdateFTPPassivePortRange", SVC},
    {552, "UpdateRsyncdSecrets", SVC},
    {555, "UpdateSmmspGroup", SVC},
    {681, "UpdateLocalbkp", SVC},
    {1320, "UpgradePHPUserSetting", SVC},
    {1403, "UpdatePHPUserSettingDisplayErrors", SVC},
    {1521, "UpdateAddNewPathToOpenBaseDir", SVC},
    {1537, "UpdateHttpsSetting", SVC},
    {1540, "UpdateForceEnablePdoPgsql", SVC},
    {1565, "UpdatePHPUserSettingSafeModeExecDir", SVC},
    {1806, "UpdateAddEtcDefToOpenBaseDir", SVC},
    {1806, "UpdateForceEnableMbstring", SVC},
    {1568, "UpdateNTPServer", SVC},
    {1587, "UpdateDelS2SEntryFromCrontab", SVC},
    {1593, "UpdateUsrKivoEtcPreference", SVC},
    {807, "UpgradeCodePage", SVC},
    {1598, "UpgradeNetBackupDataFormat", SVC},
    {1507, "UpdateDefaultFanSpeedType", SVC},
    {1523, "UpdateGenerateNewThumbnails", SVC},
    {702, "UpdatePhotoEadirPrivilege", SVC},
    {1499, "UpdateDropMediaDB", SVC},
    {882, "UpdateBackupPgSqlDB", SVC},
    {1518, "UpdateAddAdminGroup", SVC},
    {1525, "UpdateFirewallConf", SVC},
    {0, "UpdateUnlinkManUtil", SVC},
    {0, "UpdateUnlinkOldPHPConf", SVC},
    {0, "UpdateCrondConf", SVC},
    {0, "UpdateZoneInfo", SVC},
    {547, "UpdateMTUKey", NET},
    {775, "UpdateCreateMailDeckUsers", SVC},
    {770, "UpdatePasswdUserHomePathSet", SVC},
    {770, "UpdateUserConfInit", SVC},
    {1527, "UpdateKivoUserAppPrivilegeInit", SVC},
    {2004, "RemoveFileDeckPriv", SVC},
    {865, "UpgradeBondMTUKey", NET},
    {867, "UpdateConvertFTPWriteOnly", SVC},
    {886, "UpdateRemoveALB", SVC},
    {886, "UpdateConvertFTPBlockIP", SVC},
    {887, "UpdateSqueezeCenter", SVC},
    {902, "UpdateRemoveMailTestKey", SVC},
    {1073, "UpdateRemoveShadowWorldRead", SVC},
    {1074, "UpdateAddRunTelnetInKivoinfo", SVC},
    {1100, "UpdateAddRsyncCharSetInfo", SVC},
    {1213, "UpdateIPsdenyforIPv6", SVC},
    {1312, "UpgradeEA", SVC},
    {1237, "UpdateNetBkp", SVC},
    {1565, "UpdateNetbkpConfigServerName", SVC},
    {1233, "UpdateMovePgSQL", SVC},
    {1239, "UpdateSNMPConfigforIPv6", SVC},
    {1244, "UpdateMigrateISCSIConf", SVC},
    {1311, "UpdateSchedPowerConfig", CORVD},
    {1835, "UpdateForceEnableCurl", SVC},
    {1891, "UpdateFirewallPPPoEConf", SVC},
    {1869, "UpdateRenewUserGroupID", SVC},
    {1911, "UpdateTimeZoneName", SVC},
    {1918, "UpdateFileSecKeys", SVC},
    {2123, "UpdateExtraPortToFirewall", SVC},
    {2134, "UpdateDisableZendGuardLoader", SVC},
    {2140, "UpdateAddAdminUsersToSmbConf", SVC},
    {2150, "UpdateDisableIntl", SVC},
    {2156, "UpdateAutoUpdateSchedule", SVC},
    {2157, "UpdateUPnPRouterConf", SVC},
    {2170, "UpdateMoveServerCACert", SVC},
    {2173, "UpdateBkpSharesToFolders", SVC},
    {2177, "UpdateApacheAltPortConf", SVC},
    {2178, "UpdateEventPassCrypt", SVC},
    {2198, "UpdateSmbpasswdRemoveSystemUsers", SVC},
    {2201, "UpdateRemovePackageRcScripts", SVC},
    {2205, "UpdateEventPassReEncrypt", SVC},
    {2205, "UpdateSmsPassReEncrypt", SVC},
    {2520, "UpdateNtpToNtpd", SVC},
    {2532, "UpdateSNMPLocalCommunity", SVC},
    {2534, "UpdateRecycleBinConf", SVC},
    {2558, "UpdateBackupMailServerConf", SVC},
    {2615, "UpdateNtpClientServer", SVC},
    {2615, "UpdateDomainDNS", SVC},
    {2636, "UpdateNtpConf", SVC},
    {2636, "UpdateDdnsHeartbeat", SVC},
};
// All thresholds here are 0, so the previous build never keeps one of these rows out; the start-up
// point and the caller's request for table 2 decide alone.
const Row kTable2[] = {
    {0, "MigrateSetConfigureToNo", SPACE},
    {0, "MigrateCheckKivoLog", SVC},
    {0, "MigrateCheckInfoMaxLanPort", NET},
    {0, "MigrateCheckDomainConf", SPACE},
    {0, "MigrateRemoveWifiConf", NET},
};
// These counts also number the recorders: with 78 and 5 rows, recorder indexes 0..77 belong to
// table 1 and 78..82 to table 2. A new row in table 1 shifts the table 2 recorders by itself, but
// the ids in the expected lists below must be moved by hand if it is not the last row.
constexpr int kRows1 = sizeof(kTable1) / sizeof(kTable1[0]);
constexpr int kRows2 = sizeof(kTable2) / sizeof(kTable2[0]);

// Rows are identified by their number: 1..78 in table 1, 101..105 in table 2.
int RowId(int table, int index) { return table == 1 ? index + 1 : 101 + index; }

// File-scope state, because a step is a plain function without arguments and has nowhere else to
// leave its trace. It has to be cleared before a walk whose calls are compared.
std::vector<int> gCalls;
std::map<int, int> gResults;  // result a recording step gives; 0 when absent
std::map<int, const char*> gNames;

// A step receives no argument that could tell it which row it belongs to, so the row number is a
// template argument and each index makes its own function. Index 0 records id 1, index 77 records
// 78, and index 78, the first of table 2, records 101.
template <int Index>
int Record()
{
    const int id = Index < kRows1 ? RowId(1, Index) : RowId(2, Index - kRows1);
    gCalls.push_back(id);
    auto it = gResults.find(id);
    // Logs the name with "err=" and the result, then hands the result back unchanged, so the
    // runner sees what a real step would give it. An id missing from gResults counts as success,
    // which lets a test list just the rows it cares about.
    return UPDTStepLogResult(__LINE__, gNames[id], UPDT_RESULT_ERR_EQ, it == gResults.end() ? 0 : it->second);
}

template <int... I>
constexpr std::array<PFN_UPDT_CONFIG_STEP, sizeof...(I)> Recorders(std::integer_sequence<int, I...>)
{
    return {&Record<I>...};
}
const auto kRecorders = Recorders(std::make_integer_sequence<int, kRows1 + kRows2>());

// A copy of the real tables with every row bound to its recording step.
struct RecordingTables {
    // The tables member holds raw pointers into these two vectors. They must not grow once the
    // constructor has set it, and a copied RecordingTables would still point into the vectors of
    // the one it was copied from.
    std::vector<UPDT_CONFIG_STEP> rows1, rows2;
    UPDT_CONFIG_TABLES tables{};

    RecordingTables()
    {
        Copy(gUpdtConfigSteps, 1, rows1);
        Copy(gUpdtMigrationSteps, 2, rows2);
        // Set last: push_back may move a vector's storage, so the addresses are final only after
        // both copies are complete.
        tables = {rows1.data(), rows2.data()};
    }
    // Expects an empty out, since its size serves as the index of the end row. Threshold, event
    // and name are taken over from the device table and only the step is exchanged, so admission
    // is decided on the real values.
    void Copy(const UPDT_CONFIG_STEP* real, int table, std::vector<UPDT_CONFIG_STEP>& out)
    {
        // A row counts as long as it has a name or a step. A named row whose step is null is
        // therefore copied and gets a recorder too; only a row with neither ends the table.
        for (int i = 0; real[i].szName || real[i].pfnStep; ++i) {
            UPDT_CONFIG_STEP row = real[i];
            // For table 2 the row number is moved past table 1: row 0 takes recorder 78, which
            // reports id 101. An index beyond the 83 recorders makes at() throw.
            row.pfnStep = kRecorders.at(table == 1 ? i : kRows1 + i);
            gNames[RowId(table, i)] = row.szName;
            out.push_back(row);
        }
        out.push_back(real[out.size()]);  // the end row
    }
};

std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

void WriteVersion(const std::string& path, const std::string& build)
{
    WriteFile(path, "majorversion=\"2\"\nminorversion=\"0\"\nbuildnumber=\"" + build + "\"\n");
}

size_t CountLines(std::string_view text)
{
    size_t n = 0;
    for (const auto& l : SyslogLines())
        n += l.find(text) != std::string::npos;
    return n;
}

// The recorders write to globals, so what one test leaves behind has to be cleared before the
// next. gNames is not cleared here: rec is built before SetUp runs and has just filled it.
class ConfigRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCalls.clear();
        gResults.clear();
        ClearSyslog();
    }
    RecordingTables rec;
};

}  // namespace

TEST(ConfigTables, RowsAreExactlyTheDevicesTables)
{
    struct Case {
        const UPDT_CONFIG_STEP* real;
        const Row* want;
        int rows;
    };
    for (const Case& c : {Case{gUpdtConfigSteps, kTable1, kRows1}, Case{gUpdtMigrationSteps, kTable2, kRows2}}) {
        int i = 0;
        for (; c.real[i].szName || c.real[i].pfnStep; ++i) {
            // Ends the test at an extra row, because want has no entry at this index and the
            // checks below would read past its end.
            ASSERT_LT(i, c.rows) << "extra row " << (c.real[i].szName ? c.real[i].szName : "?");
            EXPECT_STREQ(c.real[i].szName, c.want[i].name) << "row " << i + 1;
            EXPECT_EQ(c.real[i].threshold, c.want[i].threshold) << c.want[i].name;
            EXPECT_EQ(c.real[i].event, c.want[i].event) << c.want[i].name;
        }
        // i is now the index of the end row. A device table that is too short leaves the loop
        // without complaint and is caught by this count.
        EXPECT_EQ(i, c.rows);
        EXPECT_EQ(c.real[i].threshold, 0u);
        EXPECT_EQ(c.real[i].event, UPDT_EVENT_ALL);
    }
    EXPECT_EQ(gUpdtConfigTables.pConfigSteps, gUpdtConfigSteps);
    EXPECT_EQ(gUpdtConfigTables.pMigrationSteps, gUpdtMigrationSteps);
}

// (previous build, start-up point or "all", -c) against the rows run, in order.
TEST_F(ConfigRunner, AdmitsRowsByThresholdAndStartUpPointInTableOrder)
{
    struct Case {
        const char* build;
        const char* event;
        bool dashC;  // false: the walk at the end of an upgrade run
        std::vector<int> want;
    };
    const std::vector<int> always = Range(25, 28);  // the threshold-0 rows
    // A row is admitted if its threshold is 0 or not below the previous build, and if its start-up
    // point matches or "all" is asked for. Build 547 still takes row 29 with threshold 547, build
    // 865 drops it but keeps row 35 with 865, and build 866 drops both. Rows 103 and 105 stay
    // throughout because their threshold is 0.
    const Case cases[] = {
        {"547", "before_network_start", true, {29, 35, 103, 105}},
        {"865", "before_network_start", true, {35, 103, 105}},
        {"866", "before_network_start", true, {103, 105}},
        {"2636", "before_service_start", true, Join({always, {77, 78, 102}})},
        {"2637", "before_service_start", true, Join({always, {102}})},
        {"2205", "before_service_start", true, Join({always, Range(69, 78), {102}})},
        {"1806", "before_service_start", true,
         Join({{11, 12}, always, {34}, Range(52, 78), {102}})},
        // Thresholds are not sorted: 807 (row 16) runs, 702 (row 20) does not.
        {"770", "before_service_start", true,
         Join({Range(5, 19), Range(21, 28), Range(30, 34), Range(36, 50), Range(52, 78), {102}})},
        {"1311", "before_corvd_start", true, {51}},
        {"1312", "before_corvd_start", true, {}},
        {"3", "before_space_assemble", true, {101, 104}},
        {"2636", "all", false, Join({always, {77, 78}})},
        {"2637", "all", false, always},
        {"2615", "all", false, Join({always, Range(75, 78)})},
        {"1", "all", false, Range(1, 78)},
        // Unsigned: a build beyond every threshold runs only the threshold-0 rows.
        {"4294967295", "all", false, always},
        // "-c all" walks table 2 too.
        {"1", "all", true, Join({Range(1, 78), Range(101, 105)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " " + c.event + (c.dashC ? " -c" : ""));
        gCalls.clear();
        WriteVersion("/tmp/VERSION.walk", c.build);
        EXPECT_EQ(UPDTConfigUpgradeWith("/tmp/VERSION.walk", c.event, c.dashC, &rec.tables), 0);
        EXPECT_EQ(gCalls, c.want);
    }
}

TEST_F(ConfigRunner, WalkForAllAndTheFourStartUpPointsAdmitTheSameRows)
{
    // The upgrade run walks table 1 for "all"; after the reboot -c walks it
    // again point by point with the same previous build.
    for (unsigned int build : {1u, 886u, 1565u, 2205u}) {
        SCOPED_TRACE(build);
        gCalls.clear();
        ASSERT_EQ(UPDTRunConfigTablesWith(build, UPDT_EVENT_ALL, 0, &rec.tables), 0);
        std::vector<int> first = gCalls;
        gCalls.clear();
        // The walk is repeated to show that nothing is remembered about rows already run:
        // admission depends on the build and the event alone.
        ASSERT_EQ(UPDTRunConfigTablesWith(build, UPDT_EVENT_ALL, 0, &rec.tables), 0);
        EXPECT_EQ(gCalls, first) << "a second walk for all differs";

        gCalls.clear();
        for (auto ev : {NET, SPACE, CORVD, SVC})
            ASSERT_EQ(UPDTRunConfigTablesWith(build, ev, 0, &rec.tables), 0);
        std::vector<int> byPoint = gCalls;
        // Walking point by point gives another order: for build 1, rows 29 and 35 come first, then
        // 51, then the service rows. Sorting makes it comparable with first, which is ascending
        // already because ids follow the table. Duplicates survive the sort, so a row run at two
        // points would still show.
        std::sort(byPoint.begin(), byPoint.end());
        EXPECT_EQ(byPoint, first);
        // Keeps the comparison above from passing on two empty lists.
        EXPECT_FALSE(first.empty());
    }
}

TEST_F(ConfigRunner, FailingStepsDoNotStopTheWalkButFailIt)
{
    // Three failures, in both tables and with and without a threshold.
    gResults = {{25, -1}, {70, -1}, {102, -1}};
    WriteVersion("/tmp/VERSION.fail", "2205");
    EXPECT_EQ(UPDTConfigUpgradeWith("/tmp/VERSION.fail", "before_service_start", 1, &rec.tables), -1);
    // The rows after the failing 25 and 70 are still in the list, and so is table 2 after the
    // failures in table 1. The -1 is the outcome of the whole walk, not a sign that it was cut
    // short.
    EXPECT_EQ(gCalls, Join({Range(25, 28), Range(69, 78), {102}}));

    // Only the threshold-0 rows get a failure line from the runner; it names
    // the previous build.
    ASSERT_TRUE(SyslogContains("failed to update config for version: 2205"));
    // Three steps fail, but row 70 has threshold 2205 and is not counted, which leaves rows 25 and
    // 102.
    EXPECT_EQ(CountLines("failed to update config for version:"), 2u);
}

TEST_F(ConfigRunner, NegativeResultsFailAndOtherResultsSucceed)
{
    struct Case {
        int stepResult;
        int want;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {7, 0}, {INT_MAX, 0}, {-1, -1}, {-2, -1}, {INT_MIN, -1}};
    // The previous build is 100 in both rounds, so the row is admitted once because its threshold
    // is 0 and once because a threshold equal to the build is enough.
    for (unsigned int threshold : {0u, 100u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(threshold) + "/" + std::to_string(c.stepResult));
            gResults = {{1, c.stepResult}};
            UPDT_CONFIG_STEP row = {threshold, kRecorders[0], SVC, "UpdateFTPPassivePortRange"};
            gCalls.clear();
            EXPECT_EQ(UPDTRunConfigStep(&row, 100, SVC), c.want);
            EXPECT_EQ(gCalls, std::vector<int>{1});
            UPDT_CONFIG_STEP table[] = {row, {0, nullptr, UPDT_EVENT_ALL, nullptr}};
            // Table 2 is asked for below although its pointer is null, so the walk has to pass
            // over an absent table without failing. The result must still be that of the one step
            // in table 1.
            UPDT_CONFIG_TABLES tables = {table, nullptr};
            EXPECT_EQ(UPDTRunConfigTablesWith(100, SVC, 1, &tables), c.want);
        }
    }
}

TEST_F(ConfigRunner, TableTwoOnlyWhenAsked)
{
    EXPECT_EQ(UPDTRunConfigTablesWith(547, NET, 0, &rec.tables), 0);
    EXPECT_EQ(gCalls, (std::vector<int>{29, 35}));
    gCalls.clear();
    EXPECT_EQ(UPDTRunConfigTablesWith(547, NET, 1, &rec.tables), 0);
    EXPECT_EQ(gCalls, (std::vector<int>{29, 35, 103, 105}));
}

TEST_F(ConfigRunner, LogsThePreviousBuildEachThresholdAndEachStepsResultLine)
{
    // Row 35 is UpgradeBondMTUKey with threshold 865. Build 547 admits it, so its failure decides
    // the return value while the walk goes on into table 2.
    gResults = {{35, -1}};
    WriteVersion("/tmp/VERSION.log", "547");
    EXPECT_EQ(UPDTConfigUpgradeWith("/tmp/VERSION.log", "before_network_start", 1, &rec.tables), -1);
    ASSERT_TRUE(SyslogContains("UpdateMTUKey, err=0"));
    ASSERT_TRUE(SyslogContains("MigrateRemoveWifiConf, err=0"));

    std::vector<std::string> want = {
        "Original version number before upgrade: 547, event: before_network_start",
        "update config for version: 547",
        "updater_lib:", "UpdateMTUKey, err=0",
        "update config for version: 865",
        "UpgradeBondMTUKey, err=-1",
        "MigrateCheckInfoMaxLanPort, err=0",
        "MigrateRemoveWifiConf, err=0",
    };
    // The wanted texts appear in this order (two of them on one line).
    size_t w = 0;
    for (const auto& line : SyslogLines()) {
        // A loop and not a single test, because one line may satisfy two successive texts: the
        // updater_lib prefix and the UpdateMTUKey result share a line. Lines that match nothing
        // are skipped, so other output between the wanted texts does not matter.
        while (w < want.size() && line.find(want[w]) != std::string::npos)
            ++w;
    }
    // w is the index of the first text not found in its turn, which the message prints. It equals
    // the size when all were found, hence the check before indexing.
    EXPECT_EQ(w, want.size()) << "missing or out of order: " << (w < want.size() ? want[w] : "");
    // A failing step with a threshold gets no runner line of its own.
    EXPECT_EQ(CountLines("failed to update config"), 0u);
}

TEST_F(ConfigRunner, RowsWithoutTheirStepArePassedOverAndSaidSo)
{
    std::vector<UPDT_CONFIG_STEP> rows = rec.rows1;
    rows[28].pfnStep = nullptr;  // UpdateMTUKey, 547
    rows[34].pfnStep = nullptr;  // UpgradeBondMTUKey, 865
    UPDT_CONFIG_TABLES tables = {rows.data(), rec.rows2.data()};

    // With build 600, row 29 is out because 547 is below 600, and row 35 is in because 865 is not.
    // Its absent step is not a failure: the walk returns 0 and goes on to table 2.
    EXPECT_EQ(UPDTRunConfigTablesWith(600, NET, 1, &tables), 0);
    EXPECT_EQ(gCalls, (std::vector<int>{103, 105}));
    ASSERT_TRUE(SyslogContains("UpgradeBondMTUKey is not in place"));
    // Not admitted: nothing said about it; admitted but absent: no claim it ran.
    EXPECT_EQ(CountLines("UpdateMTUKey"), 0u);
    EXPECT_EQ(CountLines("update config for version: 865"), 0u);
}

TEST(ConfigRunnerRealTables, StepsNotYetWrittenAreNeverReportedAsRun)
{
    // The device's rows whose step is not written yet, every one admitted.
    std::vector<UPDT_CONFIG_STEP> unbound[2];
    const UPDT_CONFIG_STEP* real[2] = {gUpdtConfigSteps, gUpdtMigrationSteps};
    for (int t = 0; t < 2; ++t) {
        for (const UPDT_CONFIG_STEP* r = real[t]; r->szName || r->pfnStep; ++r)
            if (!r->pfnStep)
                unbound[t].push_back(*r);
        // The filtered list has lost the device's end row, so it needs one of its own for the walk
        // to stop at.
        unbound[t].push_back({0, nullptr, UPDT_EVENT_ALL, nullptr});
    }
    UPDT_CONFIG_TABLES tables = {unbound[0].data(), unbound[1].data()};
    ClearSyslog();
    // Build 1 with the event for all points admits every row, since the thresholds are either 0 or
    // above 1. The lists hold only rows without a step, so no real step is executed.
    EXPECT_EQ(UPDTRunConfigTablesWith(1, UPDT_EVENT_ALL, 1, &tables), 0);
    for (const auto& rows : unbound) {
        for (const UPDT_CONFIG_STEP& r : rows)
            if (r.szName) {
                EXPECT_TRUE(SyslogContains(std::string(r.szName) + " is not in place")) << r.szName;
            }
    }
    EXPECT_EQ(CountLines("update config for version:"), 0u);
}

TEST_F(ConfigRunner, RefusesBadParametersAndBadVersionFilesBeforeAnyStep)
{
    WriteVersion("/tmp/VERSION.ok", "547");
    WriteFile("/tmp/VERSION.nokey", "majorversion=\"2\"\nbuild=\"547\"\n");
    WriteFile("/tmp/VERSION.empty", "buildnumber=\"\"\n");
    WriteVersion("/tmp/VERSION.word", "abc");
    WriteVersion("/tmp/VERSION.tail", "547x");
    WriteVersion("/tmp/VERSION.neg", "-5");
    WriteVersion("/tmp/VERSION.zero", "0");
    // One more than the largest 32-bit unsigned value; cut to 32 bits it would become 0.
    WriteVersion("/tmp/VERSION.big", "4294967296");
    // Eighty digits are refused while the value is read, not when it is converted, so the expected
    // line is the one about getting buildnumber.
    WriteVersion("/tmp/VERSION.long", std::string(80, '7'));
    struct Case {
        const char* path;
        const char* event;
        const char* line;
    };
    // The expected line tells at which stage the refusal comes: checking the parameters, reading
    // the key or converting its value. Event names must match exactly, so upper case or a trailing
    // blank is refused.
    const Case cases[] = {
        {nullptr, "all", "bad parameters"},
        {"", "all", "bad parameters"},
        {"/tmp/VERSION.ok", nullptr, "bad parameters"},
        {"/tmp/VERSION.ok", "BEFORE_NETWORK_START", "bad parameters: BEFORE_NETWORK_START"},
        {"/tmp/VERSION.ok", "before_network_start ", "bad parameters: before_network_start "},
        {"/tmp/VERSION.ok", "", "bad parameters: "},
        {"/tmp/VERSION.missing", "all", "failed to get buildnumber from /tmp/VERSION.missing"},
        {"/tmp/VERSION.nokey", "all", "failed to get buildnumber from /tmp/VERSION.nokey"},
        {"/tmp/VERSION.empty", "all", "failed to get buildnumber from /tmp/VERSION.empty"},
        {"/tmp/VERSION.long", "all", "failed to get buildnumber from /tmp/VERSION.long"},
        {"/tmp/VERSION.word", "all", "bad original version number: abc, event: all"},
        {"/tmp/VERSION.tail", "before_network_start", "bad original version number: 547x, event: before_network_start"},
        {"/tmp/VERSION.neg", "all", "bad original version number: -5, event: all"},
        {"/tmp/VERSION.zero", "all", "bad original version number: 0, event: all"},
        {"/tmp/VERSION.big", "all", "bad original version number: 4294967296, event: all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path ? c.path : "(null)") + " / " + (c.event ? c.event : "(null)"));
        ClearSyslog();
        gCalls.clear();
        EXPECT_EQ(UPDTConfigUpgradeWith(c.path, c.event, 1, &rec.tables), -1);
        EXPECT_TRUE(gCalls.empty());
        EXPECT_TRUE(SyslogContains(c.line));
        // This line belongs to an accepted build and must be absent here. The search is
        // case-sensitive, so the capital O keeps the refusal text "bad original version number"
        // from being counted.
        EXPECT_EQ(CountLines("Original version number"), 0u);
    }
}

namespace {

constexpr const char* kOldFile = "/etc/walk.old";

// Fails when the file is not there, so a step run again without a new file gives -1 and the walk
// fails with it.
int RemoveOldFile()
{
    return unlink(kOldFile) == 0 ? 0 : -1;
}

}  // namespace

TEST(ConfigRunnerSync, WhatARowOfABuildChangedIsOnDiskWhenTheWalkReturns)
{
    // Under the power-cut ledger: a name change not synced by the time the
    // walk returns fails the test.
    kivo::test::HoldToPowerCuts();
    const UPDT_CONFIG_STEP once[] = {{600, RemoveOldFile, SVC, "RemoveOldFile"}, {0, nullptr, ALL, nullptr}};
    // Just an end row, so a walk of this table has nothing to do. Pairing it with the other array
    // puts the step in table 1 alone or in table 2 alone.
    const UPDT_CONFIG_STEP none[] = {{0, nullptr, ALL, nullptr}};
    const UPDT_CONFIG_TABLES inTable1 = {once, none}, inTable2 = {none, once};
    const struct {
        const UPDT_CONFIG_TABLES* tables;
        int blMigration;
        UPDT_CONFIG_EVENT event;
    } cases[] = {{&inTable1, 0, ALL}, {&inTable1, 0, SVC}, {&inTable2, 1, SVC}};
    for (const auto& c : cases) {
        // Made anew in each round because the step removes it.
        WriteFile(kOldFile, "old\n");
        const auto run = kivo::test::RunToCrashPoint(
            0, [&] { return UPDTRunConfigTablesWith(500, c.event, c.blMigration, c.tables) == 0 ? 0 : 1; });
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.unsynced, std::vector<std::string>{});
        EXPECT_FALSE(kivo::test::FileExists(kOldFile));
    }
}

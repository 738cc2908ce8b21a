// The expiry day is the last valid day: an account expires at local midnight
// at its end, whatever the zone and its daylight-saving state that night.
// The clock is set by running this program again under faketime.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_user.h"

namespace kivo::test {
namespace {

// Runs only in the child started below, with the clock faketime gives it.
TEST(UserExpiry, DISABLED_AnswerAtTheFakeClock)
{
    const char* day = getenv("KIVO_EXPIRY_DAY");
    const char* want = getenv("KIVO_EXPIRY_WANT");
    ASSERT_TRUE(day && want);
    EXPECT_EQ(KIVOUserCheckExpired(std::atoi(day)), std::atoi(want)) << "at " << time(nullptr);
}

constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3\n";

TEST(UserExpiry, MidnightAtTheEndOfTheDayNearDaylightSavingChanges)
{
    const struct {
        const char* zone;  // /etc/TZ
        long long now;     // seconds since the epoch (UTC)
        int day;           // expiry day
        int expired;
    } cases[] = {
        {"UTC0\n", 1711929599, 19813, 0},       // 2024-03-31 23:59:59 UTC, the last second of the day
        {"UTC0\n", 1711929600, 19813, 1},       // 2024-04-01 00:00:00
        {"JST-9\n", 1711897199, 19813, 0},      // 23:59:59 local, nine hours ahead
        {"JST-9\n", 1711897200, 19813, 1},
        {kCentralEurope, 1711839599, 19812, 0}, // the night before summer time: 23:59:59 CET
        {kCentralEurope, 1711839600, 19812, 1},
        {kCentralEurope, 1711922399, 19813, 0}, // the day clocks go forward: 23:59:59 CEST
        {kCentralEurope, 1711922400, 19813, 1},
        {kCentralEurope, 1729979999, 20022, 0}, // the night before winter time: 23:59:59 CEST
        {kCentralEurope, 1729980000, 20022, 1},
        {kCentralEurope, 1730069999, 20023, 0}, // the day clocks go back: 23:59:59 CET
        {kCentralEurope, 1730070000, 20023, 1},
        {kCentralEurope, 1730070000, -1, 0},    // never expires
    };
    // No loader, no preload: a static program (the board's build) keeps the real clock.
    if (LinkedStatically())
        GTEST_SKIP() << "faketime's preload library cannot reach a statically linked program: "
                        "the clock cannot be set";
    const std::string self = BuildDir() + "/tests/test_accounts_user";
    ASSERT_TRUE(FileExists(self)) << "the build folder is not in the device root";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + std::to_string(c.now) + " day " + std::to_string(c.day));
        WriteFile(SZF_TZ, c.zone);
        std::string out;
        // The clock stands still at the case's second (a running clock passes
        // midnight while a loaded machine starts the program); the monotonic
        // clock runs, so timed waits in the program still end.
        const int rc = kivo::test::Run("TZ=UTC0 KIVO_EXPIRY_DAY=" + std::to_string(c.day) +
                               " KIVO_EXPIRY_WANT=" + std::to_string(c.expired) +
                               " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"
                               " FAKETIME_FMT=%s DONT_FAKE_MONOTONIC=1 faketime -f '" +
                               std::to_string(c.now) + "' " + self +
                               " --gtest_also_run_disabled_tests"
                               " --gtest_filter=UserExpiry.DISABLED_AnswerAtTheFakeClock 2>&1",
                           &out);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    }
}

TEST_F(AccountsTest, ExpiryWithoutAZoneFile)
{
    RemoveAll(SZF_TZ);
    EXPECT_EQ(KIVOUserCheckExpired(0), 1);
    EXPECT_EQ(KIVOUserCheckExpired(1000000), 0);
    EXPECT_TRUE(SyslogContains("Failed to set environment variable: TZ"));
    WriteFile(SZF_TZ, "UTC0");  // no line end
    ClearSyslog();
    EXPECT_EQ(KIVOUserCheckExpired(0), 1);
    EXPECT_TRUE(SyslogContains("Failed to set environment variable: TZ"));
}

}  // namespace
}  // namespace kivo::test

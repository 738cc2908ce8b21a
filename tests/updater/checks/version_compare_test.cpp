// Version texts compared component by component.
#include <gtest/gtest.h>
#include <string>

#include "checks/checks.h"

TEST(VersionCompare, ComponentsPreReleaseWordsAndLeftovers)
{
    const std::string a31 = "4.0.0.0.0.0.0.0.0.0.0.0.0.0.0.1";   // 31 characters
    const std::string b32 = a31 + "9", c31 = "4.0.0.0.0.0.0.0.0.0.0.0.0.0.0.2";
    const struct {
        const char *a, *b;
        int want;
    } cases[] = {
        {"4.1", "4.0", 1},
        {"4.0", "4.0.1", -1},
        {"4.0.rc", "4.0.0", -1},   // rc counts -10
        {"4.0.BETA", "4.0.rc", -1},
        {"4.0.alpha", "4.0.Beta", -1},
        {"4.0.ALPHA", "4.0.alpha", 0},
        {"4.0.Rc", "4.0", 1},      // a component left makes the larger side
        {"4.0", "4.0.rc", -1},
        {"4.0.", "4.0", 0},        // an empty one does not
        {"4.0.rc1", "4.0.0", 0},   // only the words themselves count
        {"10.2", "9.30", 1},
        {"4.2x", "4.2", 0},        // the leading number
        {"", "4.0", -1},
        {"4.0", "", 1},
        {"", "", 0},
        {nullptr, "4.0", 0},
        {"4.0", nullptr, 0},
        {a31.c_str(), b32.c_str(), 0}, // the 32nd character is not read
        {a31.c_str(), c31.c_str(), -1},
        {"99999999999999999999999999999", "1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(UPDTVersionCompare(c.a, c.b), c.want);
        EXPECT_EQ(UPDTVersionCompare(c.b, c.a), -c.want);
    }
}

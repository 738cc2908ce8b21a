/*
 * Checks how a service name is taken out of the port lists in the rule files under /etc/firewall.
 * The tests lay files, call KIVOFirewallServRemoveRec and compare the complete text, so lines that
 * must stay are checked along with those that must change. The directory on disk is shared and
 * there is no fixture, so each test clears it first.
 */
#include <gtest/gtest.h>
#include <string>

#include "devroot.h"
#include "kivo_firewall.h"
#include "kvlib_error.h"

using namespace kivo::test;

namespace {

// Matching is by case and only in RULE_ sections with the SYS: prefix, so RULE_3, RULE_4 and
// NOTRULE stay. RULE_5 also has empty items, which are dropped when its list is rewritten.
const std::string kProfile =
    "[global]\n"
    "policy=\"drop\"\n"
    "[RULE_1]\n"
    "ports=SYS:web,ftp,ssh\n"
    "action=allow\n"
    "[RULE_2]\n"
    "ports=SYS:ftp\n"
    "action=allow\n"
    "[RULE_3]\n"
    "ports=SYS:FTP\n"
    "[RULE_4]\n"
    "ports=21,22\n"
    "[NOTRULE]\n"
    "ports=SYS:ftp\n"
    "[RULE_5]\n"
    "ports=SYS:,ftp,,nfs,\n";

TEST(Firewall, RemovesTheServiceFromEveryRuleOfEveryFile)
{
    RemoveAll("/etc/firewall");
    WriteFile("/etc/firewall/eth0", kProfile);
    WriteFile("/etc/firewall/eth1", "[RULE_9]\nports=SYS:ftp,smb\n");
    ASSERT_EQ(KIVOFirewallServRemoveRec("ftp"), 0);
    // RULE_2 held nothing but ftp, so the whole section goes, its action included. In RULE_1 the
    // rewritten ports line moves behind action.
    EXPECT_EQ(ReadFile("/etc/firewall/eth0"),
              "[global]\n"
              "policy=\"drop\"\n"
              "[RULE_1]\n"
              "action=allow\n"
              "ports=SYS:web,ssh\n"
              "[RULE_3]\n"
              "ports=SYS:FTP\n"
              "[RULE_4]\n"
              "ports=21,22\n"
              "[NOTRULE]\n"
              "ports=SYS:ftp\n"
              "[RULE_5]\n"
              "ports=SYS:nfs\n");
    EXPECT_EQ(ReadFile("/etc/firewall/eth1"), "[RULE_9]\nports=SYS:smb\n");
    // Nothing left to remove: every file stays as it is.
    const std::string eth0 = ReadFile("/etc/firewall/eth0");
    ASSERT_EQ(KIVOFirewallServRemoveRec("ftp"), 0);
    EXPECT_EQ(ReadFile("/etc/firewall/eth0"), eth0);
}

TEST(Firewall, FailuresStopTheWalk)
{
    RemoveAll("/etc/firewall");
    EXPECT_EQ(KIVOFirewallServRemoveRec("ftp"), -1);
    // An empty directory fails just as a missing one does.
    kivo::test::Run("mkdir -p /etc/firewall");
    EXPECT_EQ(KIVOFirewallServRemoveRec("ftp"), -1);
    EXPECT_EQ(KIVOFirewallServRemoveRec(nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    // Files are taken in name order; the second has no sections, the third
    // is never reached.
    WriteFile("/etc/firewall/a", "[RULE_1]\nports=SYS:ftp,web\n");
    WriteFile("/etc/firewall/b", "ports=SYS:ftp\n");
    WriteFile("/etc/firewall/c", "[RULE_1]\nports=SYS:ftp,web\n");
    ClearSyslog();
    EXPECT_EQ(KIVOFirewallServRemoveRec("ftp"), -1);
    // The change to the first file stays, since a failure further on undoes nothing.
    EXPECT_EQ(ReadFile("/etc/firewall/a"), "[RULE_1]\nports=SYS:web\n");
    EXPECT_EQ(ReadFile("/etc/firewall/c"), "[RULE_1]\nports=SYS:ftp,web\n");
    EXPECT_TRUE(SyslogContains("No sections in firewall configure file!"));
    RemoveAll("/etc/firewall");
}

}  // namespace

/*
 * Checks the LDAP helpers that turn distinguished names into domain names, read settings from
 * nslcd.conf and edit the source lists in nsswitch.conf. The file tests write a small
 * configuration, call the library on it and compare the result or the rewritten file. The last
 * test calls the line editor directly, where blanks and word limits are easier to see. The
 * library's error code and the syslog outlast a single call, so the fixture resets both before
 * each test.
 */
#include <cstring>

#include "devroot.h"
#include "kivo_cxx/raii.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"
#include "sdk/accounts/ldap/internal.h"

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

class Ldap : public ::testing::Test {
protected:
    void SetUp() override
    {
        KVLIBCErrSet(0, nullptr, 0);
        ClearSyslog();
    }
};

TEST_F(Ldap, DomainNameOfADistinguishedName)
{
    // Attribute names match in either case and values come out in lower case. Other attributes and
    // empty parts are passed over, but a part without "=" fails the whole name, even after a dc
    // was found.
    struct Case {
        const char* dn;
        int ret;
        const char* name;
        int err;
    } cases[] = {
        {"ou=people,dc=Alpha,dc=BETA", 0, "alpha.beta", 0},
        {"DC=Corp,ou=x,Dc=Ex,dc=COM", 0, "corp.ex.com", 0},
        {"ou=people, dc=Alpha,dc=BETA", 0, "beta", 0},  // " dc" is another attribute
        {"ou=people,,dc=x", 0, "x", 0},
        {"ou=people,cn=admin", -1, "", ERR_BAD_FORMAT},
        {"", -1, "", ERR_BAD_FORMAT},
        {"dc=a,nonsense", -1, "", ERR_BAD_FORMAT},
        {"dc=abcdefgh,dc=ijklmnop", -1, "", 0xBF00},  // 17 bytes into 16
    };
    for (const Case& c : cases) {
        // The old text shows up if a call reports success without writing, and the error reset
        // keeps one failing case from passing on the code of the case before.
        char out[16] = "old";
        KVLIBCErrSet(0, nullptr, 0);
        ASSERT_EQ(KIVOLDAPDNDomainName(c.dn, out, sizeof out), c.ret) << c.dn;
        if (c.ret == 0) {
            EXPECT_STREQ(out, c.name) << c.dn;
        } else {
            EXPECT_EQ(KVLIBCErrGet(), c.err) << c.dn;
        }
    }
    char dc[16];
    // This call stops at the first dc, where the domain name call would join both into
    // "alpha.beta".
    ASSERT_EQ(KIVOLDAPDNDomainComponent("ou=people,DC=Alpha,dc=BETA", dc, sizeof dc), 0);
    EXPECT_STREQ(dc, "alpha");
    EXPECT_EQ(KIVOLDAPDNDomainComponent("cn=x", dc, sizeof dc), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT);
    char attr[4], val[8];
    ASSERT_EQ(KIVOLDAPRDNPairExtract("dc=a=b", attr, sizeof attr, val, sizeof val), 0);
    EXPECT_STREQ(attr, "dc");
    EXPECT_STREQ(val, "a=b") << "split at the first '='";
    // A caller that wants only the value may pass a null attribute buffer of size 0.
    ASSERT_EQ(KIVOLDAPRDNPairExtract("ou=x", nullptr, 0, val, sizeof val), 0);
    EXPECT_EQ(KIVOLDAPDNDomainName(nullptr, dc, sizeof dc), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_TRUE(SyslogContains("Invaild Argument (szDN)=[0]"));
}

TEST_F(Ldap, SettingsOfNslcdConf)
{
    // The commented line is skipped, spaces and tabs after the key are dropped, and the first
    // matching line wins over the second base.
    WriteFile(SZF_NSLCD_CONF, "# base dc=commented,dc=out\nuri ldap://10.0.0.1\nbase \t dc=Corp,dc=Example\n"
                              "base dc=second,dc=line\n");
    char sz[64];
    ASSERT_EQ(KIVOLDAPBaseDNGet(sz, sizeof sz), 0);
    EXPECT_STREQ(sz, "dc=Corp,dc=Example");
    ASSERT_EQ(KIVOLDAPLoginSuffixGet(sz, sizeof sz), 0);
    EXPECT_STREQ(sz, "corp.example") << "no login_suffix: the base's domain";
    // An absent key is no error here: 0 means not found, 1 found and -1 failure.
    EXPECT_EQ(KIVOLDAPInfoGetFromConf(SZF_NSLCD_CONF, "missing", sz, sizeof sz), 0);

    WriteFile(SZF_NSLCD_CONF, "basedn_extra x\nlogin_suffix  corp.test\nbase dc=b\n");
    ASSERT_EQ(KIVOLDAPBaseDNGet(sz, sizeof sz), 0);
    EXPECT_STREQ(sz, "dn_extra x") << "a key is a prefix of the line";
    // An explicit login_suffix comes before the domain derived from base.
    ASSERT_EQ(KIVOLDAPLoginSuffixGet(sz, sizeof sz), 0);
    EXPECT_STREQ(sz, "corp.test");
    char small[4];
    // A short buffer cuts the value but still returns 1: three characters and the terminator fill
    // the four bytes.
    ASSERT_EQ(KIVOLDAPInfoGetFromConf(SZF_NSLCD_CONF, "login_suffix", small, sizeof small), 1);
    EXPECT_STREQ(small, "cor");

    WriteFile(SZF_NSLCD_CONF, "uri ldap://x\n");
    // With neither key in the file, both of these getters return -1, although the plain lookup
    // returns 0 for an absent key.
    EXPECT_EQ(KIVOLDAPLoginSuffixGet(sz, sizeof sz), -1);
    EXPECT_EQ(KIVOLDAPBaseDNGet(sz, sizeof sz), -1);
    EXPECT_EQ(KIVOLDAPInfoGetFromConf(SZF_NSLCD_CONF, "uri", nullptr, 4), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(Ldap, NameServiceSources)
{
    const std::string nss = "passwd: files winbind\nshadow: files\ngshadow: files\ngroup: files winbindx\n"
                            "hosts: files dns\n";
    // Adding looks for the name anywhere in the source list, while removing needs a whole word, so
    // "winbindx" blocks the first and survives the second. The call returns 0 whether or not the
    // file changed, so only the file's content tells the cases apart.
    struct Case {
        const char* db;
        int add;
        std::string want;
    } cases[] = {
        {"passwd", 0, "passwd: files\nshadow: files\ngshadow: files\ngroup: files winbindx\nhosts: files dns\n"},
        {"passwd", 1, nss},  // already there
        {"shadow", 1, "passwd: files winbind\nshadow: files winbind\ngshadow: files\ngroup: files winbindx\n"
                      "hosts: files dns\n"},  // "gshadow:" is another line
        {"group", 1, nss},                    // a longer source holding the name counts as there
        {"group", 0, nss},                    // and is no word to remove
        {"netgroup", 1, nss},                 // no line: nothing added
        {"passwd", 2, nss},
    };
    for (const Case& c : cases) {
        // Some cases change the file, so each one starts from a fresh copy.
        WriteFile(SZF_NSSWITCH_CONF, nss);
        ASSERT_EQ(KIVOLDAPNssSet(c.db, "winbind", c.add), 0) << c.db << c.add;
        EXPECT_EQ(ReadFile(SZF_NSSWITCH_CONF), c.want) << c.db << c.add;
    }
    // A missing file is first put back from the factory copy.
    RemoveAll(SZF_NSSWITCH_CONF);
    WriteFile(SZF_NSSWITCH_CONF_DEFAULTS, "passwd: files\ngroup: files\n");
    ASSERT_EQ(KIVOLDAPNssSet("passwd", "ldap", 1), 0);
    EXPECT_EQ(ReadFile(SZF_NSSWITCH_CONF), "passwd: files ldap\ngroup: files\n");
    EXPECT_TRUE(SyslogContains("File /etc/nsswitch.conf is not found, trying to copy from /etc.defaults/nsswitch.conf"));
    // With the factory copy gone too, there is nothing to restore from and the call must fail.
    RemoveAll(SZF_NSSWITCH_CONF);
    RemoveAll(SZF_NSSWITCH_CONF_DEFAULTS);
    EXPECT_EQ(KIVOLDAPNssSet("passwd", "ldap", 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_SUCH_FILE);
    EXPECT_EQ(KIVOLDAPNssSet(nullptr, "ldap", 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(Ldap, LineEditorTable)
{
    // Removing a word also takes one blank beside it, and the rest of the spacing stays. In "files
    // winbind  compat" four blanks surround the word, so three remain. When the word follows the
    // colon directly, the blank after it goes instead, giving "passwd:files".
    struct Case {
        const char* line;
        bool add;
        int ret;
        const char* out;
    } cases[] = {
        {"passwd: winbind files", false, 1, "passwd: files"},
        {"passwd:\twinbind", false, 1, "passwd:"},
        {"passwd:winbind files", false, 1, "passwd:files"},
        {"passwd: files  winbind  compat", false, 1, "passwd: files   compat"},
        {"passwd: nowinbind", false, 0, ""},
        {"passwd: files", true, 1, "passwd: files winbind"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(kivo::ldap::NssLineEdit(c.line, "winbind", c.add, out), c.ret) << c.line;
        // A return of 0 means the line needs no change, so the output is compared only after a 1.
        if (c.ret) {
            EXPECT_EQ(out, c.out) << c.line;
        }
    }
}

}  // namespace
}  // namespace kivo::test

/*
 * Exercises the calls that switch PHP extensions, edit the PHP open_basedir value and install
 * service .sc files. The tests write real files at the paths the library uses, call it, then read
 * the files back and compare the text, so an unwanted change to a neighbouring line shows up.
 * Failing calls are checked by return value and often also by the code left in the shared
 * KVLIBCErr state. Files and error code carry over from one call to the next, so the order of
 * statements within a test matters.
 */
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_service_conf.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kivo_sdk_error.h"

using namespace kivo::test;

namespace {

const std::string kExt = SZF_PHP_EXTENSION;
const std::string kUser = SZF_PHP_USER_SETTING;

TEST(PhpExtension, SwitchesOnlyTheExtensionsOwnLine)
{
    // Two commented spellings of the entry sit among near misses: prose that mentions curl.so, the
    // longer name curl.sox, another key with the same value and a last line without a newline. A
    // plain substring match would change some of these and break the exact comparison below.
    const std::string list =
        "[PHP]\n"
        ";extension = curl.so\n"
        ";  extension=curl.so\n"
        "; curl.so is needed by the package center\n"
        "extension = curl.sox\n"
        "extension = gd.so\n"
        "extension_dir = curl.so\n"
        "last-line-without-end";
    WriteFile(kExt, list, 0644);
    // Group 33 is not what a file newly made by root normally gets, so the st_gid check below
    // fails if the list is replaced without carrying its owner over.
    chown(kExt.c_str(), 0, 33);
    ASSERT_EQ(KIVOServicePhpExtensionSet("curl.so", 1), 0);
    EXPECT_EQ(ReadFile(kExt),
              "[PHP]\n"
              "extension = curl.so\n"
              "extension = curl.so\n"
              "; curl.so is needed by the package center\n"
              "extension = curl.sox\n"
              "extension = gd.so\n"
              "extension_dir = curl.so\n"
              "last-line-without-end");
    ASSERT_EQ(KIVOServicePhpExtensionSet("gd.so", 0), 0);
    // The newline in front of the semicolon pins it to the start of the line; the spacing inside
    // the entry is kept.
    EXPECT_NE(ReadFile(kExt).find("\n;extension = gd.so\n"), std::string::npos);
    // The web server reads the list unprivileged: owner and mode stay.
    struct stat st;
    ASSERT_EQ(stat(kExt.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_gid, 33u);

    const std::string before = ReadFile(kExt);
    // Switching off an extension that has no line counts as success and leaves the bytes alone.
    EXPECT_EQ(KIVOServicePhpExtensionSet("intl.so", 0), 0);
    EXPECT_EQ(ReadFile(kExt), before);
    EXPECT_EQ(KIVOServicePhpExtensionSet(nullptr, 1), -1);
    RemoveAll(kExt);
    EXPECT_EQ(KIVOServicePhpExtensionSet("curl.so", 1), -1);
    EXPECT_FALSE(FileExists(kExt));
    std::string left;
    // Searching the listing for the name part also catches a leftover temporary file whose name
    // contains it; ls -A includes dot files.
    kivo::test::Run("ls -A /usr/kivo/etc/php", &left);
    EXPECT_EQ(left.find("extension.ini"), std::string::npos) << left;
}

std::string Basedir()
{
    // The buffer starts zeroed and the return value is dropped, so an empty result does not tell a
    // missing key from an empty one. The test therefore also searches the file text.
    char v[4096] = {};
    KVLIBCFileGetKeyValue(kUser.c_str(), "open_basedir", v, sizeof v, 0);
    return v;
}

TEST(PhpOpenBasedir, AddAndRemoveWholeEntries)
{
    // A new entry goes to the front and one already present is not doubled. Entries compare whole:
    // removing /a from /x:/ab:/a leaves /x:/ab, and /var is still added beside /var/services/web.
    // In /a;/b the text from the semicolon on is dropped, so adding /n gives /n:/a.
    const struct {
        const char* value;  // NULL: no key
        const char* dir;
        int add;
        const char* result;
    } cases[] = {
        {"/var/services/web:/tmp", "/etc.defaults", 1, "/etc.defaults:/var/services/web:/tmp"},
        {"/etc.defaults:/var/services/web:/tmp", "/etc.defaults", 1,
         "/etc.defaults:/var/services/web:/tmp"},
        {"/a;/b", "/n", 1, "/n:/a"},
        {"", "/n", 1, "/n"},
        {nullptr, "/n", 1, "/n"},
        {"/var/services/web", "/var", 1, "/var:/var/services/web"},
        {"/a:/b:/c", "/b", 0, "/a:/c"},
        {"/b:/c", "/b", 0, "/c"},
        {"/b", "/b", 0, ""},
        {"/a:/c", "/b", 0, "/a:/c"},
        {"/x:/ab:/a", "/a", 0, "/x:/ab"},
        {"/ab:/b", "/b", 0, "/ab"},
        {nullptr, "/b", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "<none>") + (c.add ? " + " : " - ") + c.dir);
        WriteFile(kUser, c.value ? "memory_limit= 128M\nopen_basedir= " + std::string(c.value) + "\n"
                                 : "memory_limit= 128M\n");
        ASSERT_EQ(KIVOServicePhpOpenBasedirSet(c.dir, c.add), 0);
        EXPECT_EQ(Basedir(), c.result);
        // The line is expected even when the result is empty: taking the last entry out, or
        // removing from a file without the key, leaves "open_basedir= ".
        EXPECT_NE(ReadFile(kUser).find("open_basedir= " + std::string(c.result) + "\n"),
                  std::string::npos);
        EXPECT_EQ(ReadFile(kUser).find("memory_limit= 128M\n"), 0u);
    }
    WriteFile(kUser, "open_basedir= /a\n");
    EXPECT_EQ(KIVOServicePhpOpenBasedirSet(nullptr, 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // The newline would start a second setting in the PHP file, so the entry is refused and the
    // file stays as it was.
    EXPECT_EQ(KIVOServicePhpOpenBasedirSet("/x\nallow_url_include= On", 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(ReadFile(kUser), "open_basedir= /a\n");
}

TEST(ServiceConf, InstallVerifyAndOverwrite)
{
    RemoveAll(SZD_SERVICES_SYSTEM);
    RemoveAll(SZD_SERVICES_LOCAL);
    WriteFile("/tmp/pkg/webapp.sc", "[webapp]\ntitle=\"Web app\"\ndst.ports=\"8080/tcp\"\n");
    // Verify gives 0 while the folder has no file of that name and -1 once it has. Install does
    // not refuse in that case: the second install below overwrites.
    EXPECT_EQ(KIVOServiceConfFileVerify("/tmp/pkg/webapp.sc", SZD_SERVICES_SYSTEM), 0);
    ASSERT_EQ(KIVOServiceConfInstall("/tmp/pkg/webapp.sc", KIVO_SERVICE_CONF_SYSTEM), 0);
    EXPECT_EQ(ReadFile(SZD_SERVICES_SYSTEM "/webapp.sc"), ReadFile("/tmp/pkg/webapp.sc"));
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceConfFileVerify("/tmp/pkg/webapp.sc", SZD_SERVICES_SYSTEM), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SERVICE_CONF_EXISTS);

    WriteFile("/tmp/pkg/webapp.sc", "[webapp]\ntitle=\"Web app 2\"\n");
    // A stale error is planted here, so the check for 0 below shows that a successful install
    // clears the code.
    KVLIBCErrSetCode(ERR_NOT_FOUND);
    ASSERT_EQ(KIVOServiceConfInstall("/tmp/pkg/webapp.sc", KIVO_SERVICE_CONF_SYSTEM), 0);
    EXPECT_EQ(ReadFile(SZD_SERVICES_SYSTEM "/webapp.sc"), "[webapp]\ntitle=\"Web app 2\"\n");
    EXPECT_EQ(KVLIBCErrGet(), 0);
    ASSERT_EQ(KIVOServiceConfInstall("/tmp/pkg/webapp.sc", KIVO_SERVICE_CONF_LOCAL), 0);
    EXPECT_TRUE(FileExists(SZD_SERVICES_LOCAL "/webapp.sc"));

    // An existing folder as source gives the same code as a missing file. The row with kind 3 uses
    // a source that installs fine above, so the kind alone causes the refusal.
    const struct {
        const char* file;
        int kind, code;
    } bad[] = {{"/tmp/pkg/missing.sc", 1, ERR_NO_SUCH_FILE},
               {"/tmp/pkg", 1, ERR_NO_SUCH_FILE},
               {"/tmp/pkg/webapp.sc", 3, ERR_BAD_PARAMETERS},
               {nullptr, 1, ERR_BAD_PARAMETERS},
               {"-r", 1, ERR_BAD_PARAMETERS}};  // cp would read it as an option
    for (const auto& b : bad) {
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOServiceConfInstall(b.file, b.kind), -1);
        EXPECT_EQ(KVLIBCErrGet(), b.code) << (b.file ? b.file : "NULL") << " " << b.kind;
    }
    // A folder that cannot be made.
    RemoveAll(SZD_SERVICES_LOCAL);
    RemoveAll("/usr/local/etc");
    // A plain file in the place of a parent folder makes mkdir fail even for root, which
    // permission bits would not do.
    WriteFile("/usr/local/etc", "a file\n");
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOServiceConfInstall("/tmp/pkg/webapp.sc", KIVO_SERVICE_CONF_LOCAL), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_MKDIR_FAILED);
    RemoveAll("/usr/local/etc");
}

}  // namespace

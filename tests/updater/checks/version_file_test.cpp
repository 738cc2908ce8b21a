// Reading the package's "VERSION" and an installed system's version files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "checks/checks.h"
#include "tests/support/devroot.h"
#include "tests/support/updater_fixture.h"

namespace {

using namespace kivo::test;

// Writes version files and reads them back through GetPatchVersion for a package and
// GetSystemVersion for an installed system. Both return 0 or -1 and hand the reason out as a code:
// 9 or 8 when the model is missing, 7 or 6 when the version cannot be used. The tests change one
// field or file at a time and compare the code, often with the logged text too, because many
// faults share a code and only the log tells them apart.
const std::string kVersionFilePkg = "/tmp/versionpkg";

int ReadPackage(const devsim::PackageVersion& v, UPDT_PATCH_VERSION* out)
{
    RemoveAll(kVersionFilePkg);
    WriteFile(kVersionFilePkg + "/VERSION", devsim::VersionFileText(v));
    // No check uses -99, so a failure that leaves the code unset shows up as such.
    int code = -99;
    const int rc = GetPatchVersion(kVersionFilePkg.c_str(), out, &code);
    // Folds the result and the code into one number, so a table needs a single expected value per
    // row.
    return rc == 0 ? 0 : code;
}

TEST(PackageVersion, KeysFillTheRecord)
{
    devsim::PackageVersion v;
    v.unique = "kivo_powerpc_nas4";
    v.major = "4";
    v.minor = "102";  // only minor mod 100 counts in the firmware number
    v.buildphase = "07";
    v.buildnumber = "1300";
    v.extractsize = "204800";
    // This is 2 to the power of 33; held in 32 bits it would become 0.
    v.packageextractsize = "8589934592";  // beyond 32 bits
    UPDT_PATCH_VERSION rec;
    ASSERT_EQ(ReadPackage(v, &rec), 0);
    EXPECT_STREQ(rec.szUnique, "kivo_powerpc_nas4");
    EXPECT_EQ(rec.major, 4);
    EXPECT_EQ(rec.minor, 102);
    EXPECT_EQ(rec.buildphase, 7);
    EXPECT_EQ(rec.buildnumber, 1300);
    // 4 * 100 + 102 % 100 = 402, while the minor field itself keeps 102.
    EXPECT_EQ(rec.firmware, 402);
    EXPECT_EQ(rec.extractsize, 204800);
    EXPECT_EQ(rec.packageextractsize, 8589934592LL);
}

TEST(PackageVersion, LongModelIsCutButLongNumbersAreRefused)
{
    devsim::PackageVersion v;
    v.unique = std::string(40, 'u');  // compared by its first 32 characters
    v.buildnumber = "12345678";       // as wide as its field
    v.major = "9999";
    UPDT_PATCH_VERSION rec;
    ASSERT_EQ(ReadPackage(v, &rec), 0);
    // Eight of the 40 characters are dropped without an error, unlike a number that is too long.
    EXPECT_EQ(std::string(rec.szUnique), std::string(32, 'u'));
    EXPECT_EQ(rec.buildnumber, 12345678);
    EXPECT_EQ(rec.major, 9999);

    // Cut to their fields these would read as 42949685 and 4294: newer.
    const struct {
        // A pointer to member lets one table spoil different fields of the same struct.
        std::string devsim::PackageVersion::*field;
        std::string value;
        const char* logged;
    } cases[] = {
        {&devsim::PackageVersion::buildnumber, "4294968596", "Fail to read new build number"},
        {&devsim::PackageVersion::major, "4294967300", "Fail to read new major version"},
        {&devsim::PackageVersion::minor, "00001", "Fail to read new minor version"},
        {&devsim::PackageVersion::buildphase, "12345678901234567", "Fail to read new build phase"},
        {&devsim::PackageVersion::extractsize, "1" + std::string(127, '0'), "Fail to get patch size"},
    };
    // The text's length decides, not its value: 00001 is refused although it means 1. Besides
    // being cut, such numbers could also wrap: 4294968596 is 1300 more than 2 to the power of 32
    // and could pass for build 1300.
    for (const auto& c : cases) {
        devsim::PackageVersion w;
        // Applies the row's value to an otherwise valid version, so the refusal belongs to that
        // field.
        w.*c.field = c.value;
        ClearSyslog();
        UPDT_PATCH_VERSION out{};
        EXPECT_EQ(ReadPackage(w, &out), 7) << c.value;
        EXPECT_TRUE(SyslogContains(c.logged)) << c.value;
    }
}

// One package that must be refused, with the code and log text expected.
struct RefusedCase {
    const char* what;
    devsim::PackageVersion version;
    int code;
    const char* logged;  // nullptr: nothing particular
};

// Starts from a valid default version, so a row states just what is wrong with it. The generic
// lambdas in the table capture nothing and therefore convert to this pointer type.
devsim::PackageVersion With(void (*edit)(devsim::PackageVersion&))
{
    devsim::PackageVersion v;
    edit(v);
    return v;
}

TEST(PackageVersion, RefusedPackages)
{
    // A missing model wins over other missing keys: the second row lacks three and still gives 9.
    // The version itself must reach 100, so 0.99, which is 99, fails. The logged numbers are
    // build, major and minor.
    const RefusedCase cases[] = {
        {"no unique", With([](auto& v) { v.omit = {"unique"}; }), 9, nullptr},
        {"no unique and more missing",
         With([](auto& v) { v.omit = {"unique", "majorversion", "buildnumber"}; }), 9, nullptr},
        {"empty unique", With([](auto& v) { v.unique = ""; }), 9, nullptr},
        {"no major", With([](auto& v) { v.omit = {"majorversion"}; }), 7,
         "Fail to read new major version"},
        {"no minor", With([](auto& v) { v.omit = {"minorversion"}; }), 7,
         "Fail to read new minor version"},
        {"no build phase", With([](auto& v) { v.omit = {"buildphase"}; }), 7,
         "Fail to read new build phase"},
        {"no build number", With([](auto& v) { v.omit = {"buildnumber"}; }), 7,
         "Fail to read new build number"},
        {"no extract size", With([](auto& v) { v.omit = {"extractsize"}; }), 7,
         "Fail to get patch size"},
        {"no package size", With([](auto& v) { v.omit = {"packageextractsize"}; }), 7,
         "Fail to get package size"},
        {"build 0", With([](auto& v) { v.buildnumber = "0"; }), 7,
         "bad buildnumber or version of patch in [/tmp/versionpkg/VERSION]: 0, 4, 3"},
        {"version 0.99", With([](auto& v) { v.major = "0"; v.minor = "99"; }), 7,
         "bad buildnumber or version of patch"},
        {"minor 100 counts as 0, so 0.100 is 0.00",
         With([](auto& v) { v.major = "0"; v.minor = "100"; }), 7, nullptr},
        // Sizes that are not positive numbers would slip through every space check.
        {"negative extract size", With([](auto& v) { v.extractsize = "-1"; }), 7,
         "Fail to get patch size"},
        {"zero package size", With([](auto& v) { v.packageextractsize = "0"; }), 7,
         "Fail to get package size"},
        {"text package size", With([](auto& v) { v.packageextractsize = "12MB"; }), 7,
         "Fail to get package size"},
        {"huge extract size", With([](auto& v) { v.extractsize = "99999999999999999999999"; }),
         7, "Fail to get patch size"},
    };
    for (const auto& c : cases) {
        // The log is cleared per row because several rows expect the same text, which an earlier
        // row could have left.
        ClearSyslog();
        UPDT_PATCH_VERSION rec{};
        EXPECT_EQ(ReadPackage(c.version, &rec), c.code) << c.what;
        // Rows without a text are judged by their code alone.
        if (c.logged) {
            EXPECT_TRUE(SyslogContains(c.logged)) << c.what;
        }
    }
}

TEST(PackageVersion, VersionOneIsAccepted)
{
    devsim::PackageVersion v;
    v.major = "1";
    v.minor = "0";
    UPDT_PATCH_VERSION rec;
    EXPECT_EQ(ReadPackage(v, &rec), 0);
    // 1 * 100 + 0 = 100 is the lowest version that is accepted. A package of major 1 is turned
    // down later, by the version gate.
    EXPECT_EQ(rec.firmware, 100);
}

TEST(PackageVersion, FileThatIsNotAReadableVersionFile)
{
    struct FileCase {
        const char* what;
        void (*make)();
    };
    const FileCase cases[] = {
        {"missing", [] {}},
        {"empty", [] { WriteFile(kVersionFilePkg + "/VERSION", ""); }},
        {"owner cannot read",
         [] { WriteFile(kVersionFilePkg + "/VERSION", devsim::VersionFileText({}), 0200); }},
        {"a folder", [] { kivo::test::Run("mkdir -p " + kVersionFilePkg + "/VERSION"); }},
    };
    for (const auto& c : cases) {
        RemoveAll(kVersionFilePkg);
        // The folder is made again first, so the "missing" case lacks only the file and not the
        // folder around it.
        kivo::test::Run("mkdir -p " + kVersionFilePkg);
        // The cases cover no file, an empty one, one with write permission only (0200) and a
        // folder of that name.
        c.make();
        ClearSyslog();
        UPDT_PATCH_VERSION rec{};
        int code = 0;
        EXPECT_EQ(GetPatchVersion(kVersionFilePkg.c_str(), &rec, &code), -1) << c.what;
        // Starting from 0, the code must have been set by this call; the four cases are told apart
        // by neither code nor return value.
        EXPECT_EQ(code, 7) << c.what;
        EXPECT_TRUE(SyslogContains("the file [/tmp/versionpkg/VERSION]")) << c.what;
    }
}

TEST(PackageVersion, AbsentArgumentsGiveNoCode)
{
    UPDT_PATCH_VERSION rec{};
    // An arbitrary mark: still finding 42 at the end proves that a call with a missing argument
    // does not touch the code.
    int code = 42;
    EXPECT_EQ(GetPatchVersion(nullptr, &rec, &code), -1);
    EXPECT_EQ(GetPatchVersion(kVersionFilePkg.c_str(), nullptr, &code), -1);
    EXPECT_EQ(GetPatchVersion(kVersionFilePkg.c_str(), &rec, nullptr), -1);
    EXPECT_EQ(code, 42);
}

TEST(SystemVersion, ReadsBothFilesBelowTheRoot)
{
    const std::string root = "/tmp/sysroot-a";
    RemoveAll(root);
    WriteSystemVersion(root, {"Kivo_PowerPC_NAS4", 4, 1, 3, 1150});
    UPDT_SYSTEM_VERSION sys{};
    int code = 0;
    ASSERT_EQ(GetSystemVersion(root.c_str(), &sys, &code), 0);
    // The spelling is kept as written in the file; upper and lower case are evened out when models
    // are compared.
    EXPECT_STREQ(sys.szUnique, "Kivo_PowerPC_NAS4");
    EXPECT_EQ(sys.major, 4);
    EXPECT_EQ(sys.minor, 1);
    EXPECT_EQ(sys.buildphase, 3);
    EXPECT_EQ(sys.buildnumber, 1150);
    // 4 * 100 + 1 = 401.
    EXPECT_EQ(sys.firmware, 401);
}

TEST(SystemVersion, BrokenSystems)
{
    const std::string root = "/tmp/sysroot-b";
    struct Case {
        const char* what;
        // Receives the root as an argument, since a lambda that captures cannot become a function
        // pointer.
        void (*edit)(const std::string&);
        int code;
        const char* logged;
    };
    const Case cases[] = {
        {"no model file", [](const std::string& r) { RemoveAll(r + "/etc.defaults/kivoinfo.conf"); },
         8, "fail to read company in /tmp/sysroot-b//etc.defaults/kivoinfo.conf"},
        {"no version file", [](const std::string& r) { RemoveAll(r + "/etc.defaults/VERSION"); },
         6, "fail to read major version in"},
        {"unreadable version file",
         [](const std::string& r) { RemoveAll(r + "/etc.defaults/VERSION");
                                    // A folder in place of the file exists but yields no keys, and
                                    // it has to end like a missing file.
                                    kivo::test::Run("mkdir -p " + r + "/etc.defaults/VERSION"); },
         6, "fail to read major version in"},
        {"no build number",
         [](const std::string& r) { WriteFile(r + "/etc.defaults/VERSION",
                                              "majorversion=4\nminorversion=2\nbuildphase=0\n"); },
         6, "fail to read buildnumber in"},
        {"build 0",
         [](const std::string& r) { WriteSystemVersion(r, {"kivo_powerpc_nas4", 4, 2, 0, 0}); },
         6, "bad buildnumber or version of system in [/tmp/sysroot-b]: 0, 4, 2"},
        {"version 0.50",
         [](const std::string& r) { WriteSystemVersion(r, {"kivo_powerpc_nas4", 0, 50, 0, 9}); },
         6, "bad buildnumber or version of system"},
        {"build number longer than its field",
         [](const std::string& r) { WriteFile(r + "/etc.defaults/VERSION",
                                              "majorversion=4\nminorversion=2\nbuildphase=0\n"
                                              "buildnumber=4294968596\n"); },
         6, "fail to read buildnumber in"},
    };
    for (const auto& c : cases) {
        RemoveAll(root);
        // Puts both files back in a valid state before the edit, so the model file is intact in
        // the version cases and the other way round.
        WriteSystemVersion(root, {});
        c.edit(root);
        ClearSyslog();
        UPDT_SYSTEM_VERSION sys{};
        int code = 0;
        EXPECT_EQ(GetSystemVersion(root.c_str(), &sys, &code), -1) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        // Code 6 covers several faults; the text shows which key or rule stopped the reading.
        EXPECT_TRUE(SyslogContains(c.logged)) << c.what;
    }
}

}  // namespace

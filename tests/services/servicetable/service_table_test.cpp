/*
 * Checks the service table's rows by id and the lookup from a share name to a service id. Both
 * take support flags from /etc.defaults/kivoinfo.conf into account, so the fixture saves that file
 * before a test, lets the test append flags, and writes the saved text back afterwards. Without
 * that last step, flags set by one test would change the answers in the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "devroot.h"
#include "kivo_service_table.h"
#include "kvlib_error.h"

namespace kivo::test {
namespace {

class ServiceTable : public ::testing::Test {
protected:
    void SetUp() override { defaults_ = ReadFile("/etc.defaults/kivoinfo.conf"); }
    void TearDown() override { WriteFile("/etc.defaults/kivoinfo.conf", defaults_); }
    // Builds on the saved text and not on the current file, so a second call replaces the lines of
    // the first.
    void Support(const std::string& lines) { WriteFile("/etc.defaults/kivoinfo.conf", defaults_ + lines); }
    std::string defaults_;
};

TEST_F(ServiceTable, RowsAndTheirFolders)
{
    KIVOSERVICEINFO info;
    for (int id : {0, 12, -1}) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(SERVICEIRowGet(id, &info), -1) << id;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << id;
    }
    EXPECT_EQ(SERVICEIRowGet(1, nullptr), -1);
    // The supported values hold for the defaults file as saved, since no flags are added in this
    // test.
    const struct {
        int id;
        const char *name, *link, *share;
        int supported, sources;
    } rows[] = {{SERV_ID_SPOOL, "spool", "/var/services/printer", "@spool", 1, 1},
                {SERV_ID_DOWNLOAD, "download", "/var/services/download", "@download", 0, 13},
                {SERV_ID_MYSQL, "mysql", "/var/services/mysql", "@database/mysql", 0, 1},
                {SERV_ID_PHOTO, "photo", "/var/services/photo", "photo", 0, 1},
                {SERV_ID_HOMES, "homes", "/var/services/homes", "homes", 1, 1},
                {SERV_ID_PGSQL, "pgsql", "/var/services/pgsql", "@database/pgsql", 1, 1}};
    for (const auto& r : rows) {
        ASSERT_EQ(SERVICEIRowGet(r.id, &info), 0) << r.id;
        EXPECT_EQ(info.id, r.id);
        EXPECT_STREQ(info.szName, r.name);
        EXPECT_STREQ(info.szLink, r.link);
        EXPECT_STREQ(info.szShareName, r.share);
        EXPECT_EQ(info.supported, r.supported) << r.name;
        EXPECT_EQ(info.volSources, r.sources) << r.name;
        // info starts uninitialised and is reused from row to row, so these two checks show that
        // the call itself clears the link fields.
        EXPECT_EQ(info.linked, 0);
        EXPECT_STREQ(info.szLinkTarget, "");
    }
}

TEST_F(ServiceTable, ShareNamesOfSupportedServices)
{
    // Letter case does not matter: homes and Homes give the same id. spool gives 0 although its
    // row is supported; the share name in that row is @spool.
    const struct {
        const char* name;
        int id;
    } none[] = {{"PHOTO", 0}, {"homes", SERV_ID_HOMES}, {"Homes", SERV_ID_HOMES}, {"download", 0},
                {"mysql", 0}, {"spool", 0},             {"web2", 0}};
    for (const auto& c : none)
        EXPECT_EQ(KIVOServiceIdGet(c.name), c.id) << c.name;
    // "Yes" and "yes" both switch a service on. download still gives 0 with its flag set, as the
    // share in its row is @download.
    Support("supportmediaservice=\"Yes\"\nsupportweb=\"no\"\nnetbkp=\"yes\"\nsupport_download=\"yes\"\n");
    const struct {
        const char* name;
        int id;
    } some[] = {{"PHOTO", SERV_ID_PHOTO}, {"video", SERV_ID_VIDEO}, {"Music", SERV_ID_MUSIC},
                {"web", 0},               {"netbackup", SERV_ID_NETBACKUP}, {"download", 0},
                {"surveillance", 0}};
    for (const auto& c : some)
        EXPECT_EQ(KIVOServiceIdGet(c.name), c.id) << c.name;
    KVLIBCErrSet(0, nullptr, 0);
    // The return is the same 0 as for an unknown name; the error code is what marks the bad
    // argument.
    EXPECT_EQ(KIVOServiceIdGet(""), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOServiceIdGet(nullptr), 0);
}

}  // namespace
}  // namespace kivo::test

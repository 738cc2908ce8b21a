// The upgrade walks table 1 twice: "all" at the end of the upgrade run, then
// "-c before_service_start" at the next start. From build 1300 the second
// walk must leave every file as the first one left it.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "config/config_upgrade.h"
#include "devroot.h"
#include "step_fixture.h"

using namespace kivo::test;

namespace {

// The steps of this theme, bound in the real table; the walk takes their
// rows in table order with their own thresholds.
const char* const kSteps[] = {
    "UpgradePHPUserSetting", "UpdatePHPUserSettingDisplayErrors", "UpdateAddNewPathToOpenBaseDir",
    "UpdateHttpsSetting", "UpdateForceEnablePdoPgsql", "UpdatePHPUserSettingSafeModeExecDir",
    "UpdateAddEtcDefToOpenBaseDir", "UpdateForceEnableMbstring", "UpdateUsrKivoEtcPreference", "UpgradeCodePage",
    "UpdateDefaultFanSpeedType", "UpdateGenerateNewThumbnails", "UpdatePhotoEadirPrivilege", "UpdateUnlinkManUtil",
    "UpdateUnlinkOldPHPConf", "UpdateFTPPassivePortRange", "UpdateConvertFTPWriteOnly", "UpdateSqueezeCenter",
    "UpdateRemoveMailTestKey", "UpdateAddRsyncCharSetInfo", "UpgradeEA", "UpdateForceEnableCurl",
    "UpdateExtraPortToFirewall", "UpdateDisableZendGuardLoader", "UpdateDisableIntl", "UpdateUPnPRouterConf",
    "UpdateMoveServerCACert", "UpdateApacheAltPortConf",
};

// Picks the rows of this theme out of the real table. The outer loop runs over the table, so rows
// keep the table's order whatever the order in kSteps, and a name with several rows is taken each
// time.
std::vector<UPDT_CONFIG_STEP> OwnRows()
{
    std::vector<UPDT_CONFIG_STEP> rows;
    // The table ends at a row where both name and function are null. A named row without a
    // function is therefore still reached and reported.
    for (const UPDT_CONFIG_STEP* r = gUpdtConfigSteps; r->szName || r->pfnStep; ++r)
        for (const char* name : kSteps)
            if (r->szName && std::strcmp(r->szName, name) == 0) {
                // EXPECT lets the loop go on and name each unbound step in one run. ASSERT would
                // not compile here, as it needs a function returning void.
                EXPECT_NE(r->pfnStep, nullptr) << name << " is not bound";
                rows.push_back(*r);
            }
    // The copied rows need an end mark of their own, in the same form the loop above stops at.
    rows.push_back({0, nullptr, UPDT_EVENT_ALL, nullptr});
    return rows;
}

const std::string kWalkUser = "/usr/kivo/etc/php/user-setting.ini";

// The list has two uses: it lays the device's files and tells Snapshot which paths to watch.
// Entries with nullopt clear leftovers of other tests and put files that a step will create under
// watch. A file that a new step touches has to be added here, or the second walk is not checked
// for it.
StepFiles OldDevice()
{
    return {
        {"/etc/kivoinfo.conf",
         "hostname=\"nas\"\nphpregisterglobal=\"no\"\nphp_cache_enabled=\"yes\"\nrunHTTPS=\"yes\"\n"
         "codepage=\"936\"\ncfd_httpport=\"8000\"\ncsd_enable=\"no\"\nrunupnpportmapping=\"no\"\n"},
        {"/etc.defaults/kivoinfo.conf", "support_fan_adjust_dual_mode=\"no\"\n"},
        {"/usr/kivo/etc/php.ini", "[PHP]\nopen_basedir = /volume1/web:/tmp\nsafe_mode_exec_dir = /opt/php/bin\n"},
        {kWalkUser, "memory_limit = 64M\n"},
        {"/usr/kivo/etc/php/extension.ini",
         ";extension = pdo_pgsql.so\n;extension = curl.so\n;extension = mbstring.so\nextension = intl.so\n"
         "extension = ZendGuardLoader.so\n"},
        {"/usr/kivo/etc/manutil.conf", "x=1\n"},
        {"/etc/firewall/eth0", "[RULE_1]\nports=SYS:file_deck_extra,surveillance_deck_extra,web\naction=allow\n"},
        {"/usr/kivo/etc/services.d/kivo_apachesys.sc", std::nullopt},
        {"/usr/kivo/apache/conf/server-ca.crt", "CA\n"},
        {"/usr/kivo/etc/ssl/ssl.intercrt/server-ca.crt", std::nullopt},
        {"/usr/kivo/etc/sites-available/web.alt_port.conf", "<VirtualHost *:81>\nRewriteEngine on\n</VirtualHost>\n"},
        {"/var/spool/thumb_create.queue", std::nullopt},
        {"/var/spool/flv_create.queue", std::nullopt},
        {"/var/spool/kivoeaupgrade.init", std::nullopt},
        {"/usr/kivo/etc/smb.conf", "[music]\n\tftp write only = yes\n"},
    };
}

// Every file the walk may touch, as it is now, with its mode.
StepFiles Snapshot(const StepFiles& paths)
{
    StepFiles now;
    // A missing file is recorded as missing, so one that the second walk brings back, php.ini for
    // example, counts as a difference.
    for (const StepFile& f : paths) {
        struct stat st {};
        if (stat(f.path.c_str(), &st) == 0)
            now.push_back({f.path, ReadFile(f.path), static_cast<mode_t>(st.st_mode & 07777)});
        else
            now.push_back({f.path, std::nullopt});
    }
    return now;
}

// Runs the walk twice over one device: the first result is compared with written-out texts, the
// second with a snapshot of the first.
TEST(StepWalk, AllThenBeforeServiceStartFromBuild1300EndsWithTheFilesOfOneWalk)
{
    RemoveAll("/var/services");
    RemoveAll("/usr/kivo/etc/services.d");
    RemoveAll("/usr/kivo/etc/sites-enabled");
    // The old link has to be gone by now: ln -s onto an existing link to a folder would create the
    // new link inside that folder.
    MustRun("mkdir -p /var/services /volume1/photo /var/spool && ln -s /volume1/photo /var/services/photo");
    const StepFiles device = OldDevice();
    LayFiles(device);
    std::vector<UPDT_CONFIG_STEP> rows = OwnRows();
    // The second table is empty, so only the picked rows run. The tables struct takes a plain
    // pointer into rows, which must not grow or go away before the last walk.
    const UPDT_CONFIG_STEP none[] = {{0, nullptr, UPDT_EVENT_ALL, nullptr}};
    const UPDT_CONFIG_TABLES tables = {rows.data(), none};

    ASSERT_EQ(UPDTRunConfigTablesWith(1300, UPDT_EVENT_ALL, 0, &tables), 0);
    // These texts also hold the steps to their order. safe_mode_exec_dir is /opt/php/bin only
    // because php.ini was read before it was removed; the other way round the step would have
    // found no value and written /usr/kivo/bin. The port keys have left kivoinfo.conf, since their
    // values now live in the service definitions.
    ExpectFiles({
        {kWalkUser, "memory_limit = 64M\nregister_globals= Off\napc.enabled= 1\nopen_basedir= /etc.defaults:/volume1/web:/tmp\n"
                "display_errors= Off\nsafe_mode_exec_dir = /opt/php/bin\n"},
        {"/etc/kivoinfo.conf",
         "hostname=\"nas\"\nphpregisterglobal=\"no\"\nphp_cache_enabled=\"yes\"\nrunHTTPS=\"yes\"\n"
         "codepage=\"936\"\nrunupnpportmapping=\"no\"\nrunWebHTTPS=\"yes\"\nfan_config_type_internal=\"low\"\n"},
        {"/usr/kivo/etc/php/extension.ini",
         "extension = pdo_pgsql.so\nextension = curl.so\nextension = mbstring.so\n;extension = intl.so\n"
         ";extension = ZendGuardLoader.so\n"},
        {"/usr/kivo/etc/php.ini", std::nullopt},
        {"/usr/kivo/etc/manutil.conf", std::nullopt},
        {"/usr/kivo/apache/conf/server-ca.crt", std::nullopt},
        {"/usr/kivo/etc/ssl/ssl.intercrt/server-ca.crt", "CA\n"},
        {"/var/spool/thumb_create.queue", "R:/volume1/photo\n"},
        {"/var/spool/kivoeaupgrade.init", ""},
        // Rows of builds up to 1300 only: this one is left for older devices.
        {"/usr/kivo/etc/smb.conf", "[music]\n\tftp write only = yes\n"},
    }, "first walk");
    const StepFiles first = Snapshot(device);
    // Only the custom port is checked here. After the first walk its key is gone, so a second walk
    // that built the definitions anew would fall back to 7000, and the comparison with the
    // snapshot would show it.
    const std::string installed = ReadFile("/usr/kivo/etc/services.d/kivo_apachesys.sc");
    EXPECT_NE(installed.find("dst.ports=\"8000/tcp\""), std::string::npos) << installed;

    ClearSyslog();
    EXPECT_EQ(UPDTRunConfigTablesWith(1300, UPDT_EVENT_BEFORE_SERVICE_START, 1, &tables), 0);
    // The snapshot carries modes along with contents, so a changed permission can be noticed too.
    ExpectFiles(first, "second walk");
    RemoveAll("/var/services");
    RemoveAll("/usr/kivo/etc/services.d");
}

}  // namespace

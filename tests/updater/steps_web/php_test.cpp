// The PHP steps on small files of older builds, compared byte for byte.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "devroot.h"
#include "step_fixture.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

// The steps read old settings from kPhpInfo and kPhpIni and put them into kPhpUser, the override
// file. kExt lists one extension per line, and a leading ; switches a line off.
const std::string kPhpInfo = "/etc/kivoinfo.conf";
const std::string kPhpIni = "/usr/kivo/etc/php.ini";
const std::string kPhpUser = "/usr/kivo/etc/php/user-setting.ini";
const std::string kExt = "/usr/kivo/etc/php/extension.ini";

// Three settings move into the override file: phpregisterglobal, php_cache_enabled and
// open_basedir. Only a lower-case yes turns register_globals on, so Yes gives Off. A missing cache
// key gives apc.enabled 1, and no gives 0. A key already in the file is changed in place with its
// own spacing, a new one is appended as "key= value".
TEST(PhpSteps, UpgradePHPUserSettingMovesTheSwitchesAndThePathLimit)
{
    // A php.ini without open_basedir differs from a php.ini that is gone. In the first case the
    // limit is written empty and /old is lost. In the second the present limit stays, because
    // UpdateUnlinkOldPHPConf may have removed the source after its value was copied, and clearing
    // it then would undo that copy.
    const StepCase cases[] = {
        {"other case of yes, no cache key",
         {{kPhpInfo, "phpregisterglobal=\"Yes\"\n"}, {kPhpIni, "[PHP]\nopen_basedir = /volume1/web:/tmp\n"}, {kPhpUser, std::nullopt}},
         {{kPhpUser, "register_globals= Off\napc.enabled= 1\nopen_basedir= /volume1/web:/tmp\n"}}, 0,
         {"KVLIBCFileGetKeyValue() failed!! szFile=[/etc/kivoinfo.conf], szKey=[php_cache_enabled], kivoerr=[0x2000]",
          "UpgradePHPUserSetting, err: 0"}},
        {"both on, the override file's spacing kept",
         {{kPhpInfo, "phpregisterglobal=\"yes\"\nphp_cache_enabled=\"no\"\n"},
          {kPhpIni, "open_basedir = /a\n"},
          {kPhpUser, "register_globals = Off\nmemory_limit = 64M\n"}},
         {{kPhpUser, "register_globals = On\nmemory_limit = 64M\napc.enabled= 0\nopen_basedir= /a\n"}}, 0},
        {"php.ini without the key: empty",
         {{kPhpInfo, ""}, {kPhpIni, "[PHP]\n"}, {kPhpUser, "open_basedir= /old\n"}},
         {{kPhpUser, "open_basedir= \nregister_globals= Off\napc.enabled= 1\n"}}, 0,
         {"KVLIBCFileGetKeyValue() failed!! szFile=[/usr/kivo/etc/php.ini], szKey=[open_basedir], kivoerr=[0x2000]"}},
        // The second walk of an upgrade finds php.ini removed.
        {"php.ini gone: the override file's limit stays",
         {{kPhpInfo, ""}, {kPhpIni, std::nullopt}, {kPhpUser, "open_basedir= /etc.defaults:/a\n"}},
         {{kPhpUser, "open_basedir= /etc.defaults:/a\nregister_globals= Off\napc.enabled= 1\n"}}, 0},
        {"php.ini gone and no limit yet: empty",
         {{kPhpInfo, ""}, {kPhpIni, std::nullopt}, {kPhpUser, std::nullopt}},
         {{kPhpUser, "register_globals= Off\napc.enabled= 1\nopen_basedir= \n"}}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpgradePHPUserSetting, c);
}

// One failed write must not keep the others from being tried: the step goes through the three keys
// and returns -1 at the end.
TEST(PhpSteps, UpgradePHPUserSettingGoesOnAfterAFailedWrite)
{
    RemoveAll("/usr/kivo/etc/php");
    // A plain file where the folder belongs makes mkdir fail, and no file can be opened below it,
    // which holds for root too.
    WriteFile("/usr/kivo/etc/php", "a file where the folder belongs\n");
    WriteFile(kPhpInfo, "");
    WriteFile(kPhpIni, "open_basedir = /a\n");
    ClearSyslog();
    EXPECT_EQ(UpgradePHPUserSetting(), -1);
    EXPECT_TRUE(SyslogContains("mkdir fail for path /usr/kivo/etc/php/"));
    // Finding a message for each key shows that the first failure did not end the step early.
    for (const char* key : {"register_globals", "apc.enabled", "open_basedir"})
        EXPECT_TRUE(SyslogContains(std::string("Failed to set php configuration: [") + key + "]")) << key;
    EXPECT_TRUE(SyslogContains("UpgradePHPUserSetting, err: -1"));
    EXPECT_EQ(ReadFile("/usr/kivo/etc/php"), "a file where the folder belongs\n");
    // Later cases lay files below this path, so the plain file has to make way for a folder again.
    RemoveAll("/usr/kivo/etc/php");
}

// The step ends the last line if needed, resets an open_basedir that has swallowed display_errors,
// and appends display_errors= Off where the key is missing. An existing On is left alone.
TEST(PhpSteps, DisplayErrorsMendsTheLastLineAndTheGluedPathLimit)
{
    // In the glued case the parser sees one key whose value runs from /a to the second Off. The
    // whole value is dropped, and since no display_errors key is left, a new line follows at the
    // end. A reset writes "open_basedir = " with a blank before the sign, an appended key has
    // none, and the comparison notices the difference.
    const StepCase cases[] = {
        {"no line end at the end",
         {{kPhpUser, "register_globals= Off\nopen_basedir= /a"}},
         {{kPhpUser, "register_globals= Off\nopen_basedir= /a\ndisplay_errors= Off\n"}}, 0,
         {"No end of line, add it", "UpdatePHPUserSettingDisplayErrors, err: 0"}},
        {"display_errors glued to open_basedir",
         {{kPhpUser, "open_basedir= /a:/bdisplay_errors= Off\nregister_globals= Off\n"}},
         {{kPhpUser, "open_basedir = \nregister_globals= Off\ndisplay_errors= Off\n"}}, 0,
         {"Reset [open_basedir], errorCase: 2"}},
        {"last entry display_errors",
         {{kPhpUser, "open_basedir= /a:display_errors\ndisplay_errors= On\n"}},
         {{kPhpUser, "open_basedir = \ndisplay_errors= On\n"}}, 0,
         {"Reset [open_basedir], errorCase: 1"}},
        {"no limit at all: nothing to reset",
         {{kPhpUser, "display_errors= On\n"}},
         {{kPhpUser, "display_errors= On\n"}}, 0,
         {"Reset [open_basedir], errorCase: 0"}},
        {"a sound file stays",
         {{kPhpUser, "open_basedir= /a:/b\ndisplay_errors = On\n"}},
         {{kPhpUser, "open_basedir= /a:/b\ndisplay_errors = On\n"}}, 0},
        {"no override file yet",
         {{kPhpUser, std::nullopt}},
         {{kPhpUser, "display_errors= Off\n"}}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdatePHPUserSettingDisplayErrors, c);

    // Unlike UpgradePHPUserSetting, which tries to create the folder, this step needs it to exist.
    // Without it the open fails and no file comes into being.
    RemoveAll("/usr/kivo/etc/php");
    ClearSyslog();
    EXPECT_EQ(UpdatePHPUserSettingDisplayErrors(), -1);
    EXPECT_TRUE(SyslogContains("Error message: No such file or directory"));
    EXPECT_FALSE(FileExists(kPhpUser));
}

// The folder is put at the front of a list by one step and taken out by another. Going there and
// back does not always restore the first text, because a value is cut at ; when it is rewritten.
TEST(PhpSteps, PreferenceFolderComesAndGoesWhole)
{
    // The middle text serves twice, as the result expected from adding and as the input for
    // dropping.
    struct Case {
        std::string before, added, dropped;
    };
    // From /a;/b only /a counts, so adding gives the folder and /a, and /b does not come back.
    // With ;/a the value is empty and stays empty: to PHP an empty open_basedir means no limit,
    // and adding a folder would set one. Entries are compared whole, so /usr/kivo/etc/preferences
    // is a different folder.
    const Case cases[] = {
        {"open_basedir= /a;/b\n", "open_basedir= /usr/kivo/etc/preference:/a\n", "open_basedir= /a\n"},
        {"open_basedir = /a:/b\n", "open_basedir = /usr/kivo/etc/preference:/a:/b\n", "open_basedir = /a:/b\n"},
        {"open_basedir= ;/a\n", "open_basedir= \n", "open_basedir= \n"},
        {"open_basedir= \n", "open_basedir= \n", "open_basedir= \n"},
        // Listed once, however often the walk comes by.
        {"open_basedir= /usr/kivo/etc/preference:/a\n", "open_basedir= /usr/kivo/etc/preference:/a\n",
         "open_basedir= /a\n"},
        // Only the folder itself, never a path that merely holds its name.
        {"open_basedir= /x/usr/kivo/etc/preference:/a\n",
         "open_basedir= /usr/kivo/etc/preference:/x/usr/kivo/etc/preference:/a\n",
         "open_basedir= /x/usr/kivo/etc/preference:/a\n"},
        {"open_basedir= /a:/usr/kivo/etc/preferences\n",
         "open_basedir= /usr/kivo/etc/preference:/a:/usr/kivo/etc/preferences\n",
         "open_basedir= /a:/usr/kivo/etc/preferences\n"},
    };
    for (const Case& c : cases) {
        RunStepCaseTwice(UpdateAddNewPathToOpenBaseDir,
                    {"add to " + c.before, {{kPhpUser, c.before}}, {{kPhpUser, c.added}}, 0, {"UpdateAddNewPathToOpenBaseDir, err: 0"}});
        RunStepCaseTwice(UpdateUsrKivoEtcPreference,
                    {"drop from " + c.added, {{kPhpUser, c.added}}, {{kPhpUser, c.dropped}}, 0, {"UpdateUsrKivoEtcPreference, err: 0"}});
    }
    // These cases fit only the dropping step. A missing key is no error as long as the file
    // exists; the next test covers a missing file.
    const StepCase dropOnly[] = {
        {"the folder alone stays: an empty list lifts the limit",
         {{kPhpUser, "open_basedir= /usr/kivo/etc/preference\n"}}, {{kPhpUser, "open_basedir= /usr/kivo/etc/preference\n"}}, 0},
        {"not listed", {{kPhpUser, "open_basedir= /a\n"}}, {{kPhpUser, "open_basedir= /a\n"}}, 0},
        {"no key", {{kPhpUser, "display_errors= Off\n"}}, {{kPhpUser, "display_errors= Off\n"}}, 0},
    };
    for (const StepCase& c : dropOnly)
        RunStepCaseTwice(UpdateUsrKivoEtcPreference, c);
}

// All three steps treat a missing override file as a failure and do not create one, since there is
// no list to change.
TEST(PhpSteps, PathLimitStepsWithoutTheOverrideFile)
{
    for (int (*step)() : {UpdateAddNewPathToOpenBaseDir, UpdateUsrKivoEtcPreference, UpdateAddEtcDefToOpenBaseDir}) {
        // The expected text stops inside the error number, so the digits after that point are left
        // open.
        RunStepCaseTwice(step, {"no override file",
                           {{kPhpUser, std::nullopt}},
                           {{kPhpUser, std::nullopt}}, -1,
                           {"KVLIBCFileGetKeyValue() failed!! szFile=[/usr/kivo/etc/php/user-setting.ini], "
                            "szKey=[open_basedir], kivoerr=[0x0900"}});
    }
}

TEST(PhpSteps, EtcDefaultsJoinsAListThatIsSet)
{
    // Writing .keep brings the folder /etc.defaults into being, the one whose path the step puts
    // into the list.
    WriteFile("/etc.defaults/.keep", "");
    // The folder goes to the front, unless it is already an entry at any place, here the last. A
    // list the user has emptied stays byte for byte, the ;/a line included, whereas
    // UpdateAddNewPathToOpenBaseDir rewrites that line to an empty value.
    const StepCase cases[] = {
        {"set", {{kPhpUser, "open_basedir= /a:/b\n"}}, {{kPhpUser, "open_basedir= /etc.defaults:/a:/b\n"}}, 0,
         {"UpdateAddEtcDefToOpenBaseDir, err=0"}},
        {"listed already", {{kPhpUser, "open_basedir= /a:/etc.defaults\n"}}, {{kPhpUser, "open_basedir= /a:/etc.defaults\n"}}, 0},
        {"empty", {{kPhpUser, "open_basedir = \n"}}, {{kPhpUser, "open_basedir = \n"}}, 0,
         {"user set open_basedir to empty, skip adding /etc.defaults"}},
        {"unset by a leading ;", {{kPhpUser, "open_basedir= ;/a\n"}}, {{kPhpUser, "open_basedir= ;/a\n"}}, 0,
         {"user set open_basedir to empty, skip adding /etc.defaults"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateAddEtcDefToOpenBaseDir, c);
}

// The value comes from php.ini while that file exists, and from the override file once it is gone.
// /usr/kivo/bin steps in where neither gives one.
TEST(PhpSteps, SafeModeExecDirKeepsWhatAnEarlierWalkCopied)
{
    // The quotes round /opt/bin are dropped on the way. A php.ini without the key overrules an
    // older /opt/bin with the default, but a php.ini that is gone leaves it alone. The line is
    // written with " = " even where the old one had "= ".
    const StepCase cases[] = {
        {"copied", {{kPhpIni, "safe_mode_exec_dir = \"/opt/bin\"\n"}, {kPhpUser, "display_errors= Off\n"}},
         {{kPhpUser, "display_errors= Off\nsafe_mode_exec_dir = /opt/bin\n"}}, 0, {"UpdatePHPUserSettingSafeModeExecDir, err: 0"}},
        {"php.ini without it", {{kPhpIni, "[PHP]\n"}, {kPhpUser, "safe_mode_exec_dir= /opt/bin\n"}},
         {{kPhpUser, "safe_mode_exec_dir = /usr/kivo/bin\n"}}, 0,
         {"KVLIBCFileGetKeyValue() failed!! szKey=[safe_mode_exec_dir], kivoerr=[0x2000"}},
        {"php.ini gone, value kept", {{kPhpIni, std::nullopt}, {kPhpUser, "safe_mode_exec_dir = /opt/bin\n"}},
         {{kPhpUser, "safe_mode_exec_dir = /opt/bin\n"}}, 0},
        {"php.ini gone, no value yet", {{kPhpIni, std::nullopt}, {kPhpUser, ""}},
         {{kPhpUser, "safe_mode_exec_dir = /usr/kivo/bin\n"}}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdatePHPUserSettingSafeModeExecDir, c);
}

// The old key is copied, not removed, so a repeated run reads the same value again. A missing
// runHTTPS counts as no and overrules a runWebHTTPS that says yes.
TEST(PhpSteps, HttpsSwitchMovesToItsNewKey)
{
    const StepCase cases[] = {
        {"on", {{kPhpInfo, "runHTTPS=\"yes\"\n"}}, {{kPhpInfo, "runHTTPS=\"yes\"\nrunWebHTTPS=\"yes\"\n"}}, 0,
         {"UpdateHttpsSetting, err: 0"}},
        {"missing", {{kPhpInfo, "hostname=\"nas\"\nrunWebHTTPS=\"yes\"\n"}},
         {{kPhpInfo, "hostname=\"nas\"\nrunWebHTTPS=\"no\"\n"}}, 0, {"Not found [runHTTPS] in [/etc/kivoinfo.conf][0x2000"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateHttpsSetting, c);
}

// Only the ; before pdo_pgsql.so goes; intl.so stays switched off. A missing list is a success
// here, while the steps in ExtensionSwitches return -1 for it.
TEST(PhpSteps, PdoPgsqlIsSwitchedOnAndTheListStaysReadable)
{
    const std::string list = "extension = curl.so\n;extension = pdo_pgsql.so\n;extension = intl.so\n";
    const StepCase cases[] = {
        {"commented", {{kExt, list}},
         {{kExt, "extension = curl.so\nextension = pdo_pgsql.so\n;extension = intl.so\n"}}, 0,
         {"UpdateForceEnablePdoPgsql, err: 0"}},
        {"last line without its end", {{kExt, ";extension = pdo_pgsql.so"}}, {{kExt, "extension = pdo_pgsql.so\n"}}, 0},
        {"on already", {{kExt, "extension = pdo_pgsql.so\n"}}, {{kExt, "extension = pdo_pgsql.so\n"}}, 0},
        {"no list", {{kExt, std::nullopt}}, {{kExt, std::nullopt}}, 0,
         {"Not found /usr/kivo/etc/php/extension.ini ", "UpdateForceEnablePdoPgsql, err: 0"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateForceEnablePdoPgsql, c);

    // Group and mode must survive the rewrite, or a reader that gets at the list through its group
    // could lose access. The list is laid with the line switched off again, so that the step
    // really writes.
    WriteFile(kExt, list, 0644);
    ASSERT_EQ(chown(kExt.c_str(), 0, 33), 0);
    ASSERT_EQ(UpdateForceEnablePdoPgsql(), 0);
    struct stat st {};
    ASSERT_EQ(stat(kExt.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_gid, 33u);

    // A list that exists but cannot be opened as a file is an error, in contrast to one that is
    // missing.
    RemoveAll(kExt);
    WriteFile(kExt + "/inside", "");  // a folder in the list's place
    ClearSyslog();
    EXPECT_EQ(UpdateForceEnablePdoPgsql(), -1);
    EXPECT_TRUE(SyslogContains("open /usr/kivo/etc/php/extension.ini failed"));
    EXPECT_TRUE(SyslogContains("UpdateForceEnablePdoPgsql, err: -1"));
    // The folder must not stay, because the next test writes a file of that name.
    RemoveAll(kExt);
}

// The list starts with every line in the state its step has to change: curl and mbstring off, intl
// and ZendGuardLoader on. Each expected text differs from it by a single ;, which shows that a
// step leaves the other lines alone.
TEST(PhpSteps, ExtensionSwitches)
{
    const std::string list = ";extension = curl.so\n;extension = mbstring.so\nextension = intl.so\nextension = ZendGuardLoader.so\n";
    // The done text is looked for in the log and also names the case. The failed text ends at 0x,
    // so the error number itself is not fixed.
    struct Case {
        int (*step)();
        const char* after;
        const char* done;
        const char* failed;
    };
    const Case cases[] = {
        {UpdateForceEnableCurl, "extension = curl.so\n;extension = mbstring.so\nextension = intl.so\nextension = ZendGuardLoader.so\n",
         "UpdateForceEnableCurl, err=0", "Failed to enable php extension [curl.so], kivoerr=[0x"},
        {UpdateForceEnableMbstring, ";extension = curl.so\nextension = mbstring.so\nextension = intl.so\nextension = ZendGuardLoader.so\n",
         "UpdateForceEnableMbstring, err=0", "Failed to enable php extension [mbstring.so], kivoerr=[0x"},
        {UpdateDisableIntl, ";extension = curl.so\n;extension = mbstring.so\n;extension = intl.so\nextension = ZendGuardLoader.so\n",
         "Disable php extension [intl.so]", "Failed to disable php extension [intl.so][0x"},
        {UpdateDisableZendGuardLoader, ";extension = curl.so\n;extension = mbstring.so\nextension = intl.so\n;extension = ZendGuardLoader.so\n",
         "Disable php extension [ZendGuardLoader.so]", "Failed to disable php extension [ZendGuardLoader.so], kivoerr=[0x"},
    };
    for (const Case& c : cases) {
        RunStepCaseTwice(c.step, {c.done, {{kExt, list}}, {{kExt, c.after}}, 0, {c.done}});
        // Laying nullopt takes the list away. The step then has to fail, and must not leave a new
        // list with only its own line.
        LayFiles({{kExt, std::nullopt}});
        ClearSyslog();
        EXPECT_EQ(c.step(), -1) << c.done;
        EXPECT_TRUE(SyslogContains(c.failed)) << c.failed;
        EXPECT_FALSE(FileExists(kExt));
    }
}

// A php.ini that is already gone counts as done, which lets the step run again without an error.
TEST(PhpSteps, OldPhpIniIsRemoved)
{
    const StepCase cases[] = {
        {"there", {{kPhpIni, "[PHP]\n"}}, {{kPhpIni, std::nullopt}}, 0, {"UpdateUnlinkOldPHPConf, err: 0"}},
        {"gone", {{kPhpIni, std::nullopt}}, {{kPhpIni, std::nullopt}}, 0, {"UpdateUnlinkOldPHPConf, err: 0"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateUnlinkOldPHPConf, c);
    // A folder with something in it cannot be unlinked like a file, so this brings out the failure
    // even for root. The expected text ends before the errno value.
    WriteFile(kPhpIni + "/conf.d", "");
    ClearSyslog();
    EXPECT_EQ(UpdateUnlinkOldPHPConf(), -1);
    EXPECT_TRUE(SyslogContains("Failed to remove /usr/kivo/etc/php.ini, errno=("));
    RemoveAll(kPhpIni);
}

}  // namespace

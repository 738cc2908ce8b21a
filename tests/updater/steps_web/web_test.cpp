// The web-server, firewall and router steps on small files of older builds.
#include <gtest/gtest.h>
#include <string>
#include <sched.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "step_fixture.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

// kWebInfo holds the old port keys, kInstalled the service definitions made from them, and kRules
// the firewall rules that refer to a service by its id.
const std::string kWebInfo = "/etc/kivoinfo.conf";
const std::string kInstalled = "/usr/kivo/etc/services.d/kivo_apachesys.sc";
const std::string kRules = "/etc/firewall/eth0";

// my_file_deck_extra and file_deck_extra_2 only contain an old id and must survive a renaming. The
// last rule names a single service, so it shows what becomes of a rule that loses its only one.
const std::string kOldRules =
    "[RULE_1]\n"
    "ports=SYS:web,file_deck_extra,my_file_deck_extra,file_deck_extra_2\n"
    "action=allow\n"
    "[RULE_2]\n"
    "ports=SYS:surveillance_deck_extra,surveillance_deck_https_extra,file_deck_https_extra\n"
    "action=allow\n"
    "[RULE_3]\n"
    "ports=SYS:surveillance_deck_extra\n"
    "action=allow\n";

// Builds one definition block exactly as the step writes it, with the keys in this order and the
// port as tcp. The tests join such blocks in the order file HTTP, file HTTPS, surveillance HTTP,
// surveillance HTTPS and leave out those that are switched off.
std::string Section(const std::string& name, const std::string& title, const std::string& titleKey,
                    const std::string& desc, const std::string& descKey, const std::string& port)
{
    return "[" + name + "]\ntitle=\"" + title + "\"\ntitle_key=\"" + titleKey + "\"\ndesc=\"" + desc +
           "\"\ndesc_key=\"" + descKey + "\"\nport_forward=\"yes\"\ndst.ports=\"" + port + "/tcp\"\n";
}
std::string FileHttp(const std::string& port)
{
    return Section("KIVO.KDK.App.FileDeck3.Instance_http", "File Deck (Extra)", "firewall:firewall_service_opt_file_extra",
                   "Extra HTTP port", "firewall:firewall_service_desc_file_extra", port);
}
std::string FileHttps(const std::string& port)
{
    return Section("KIVO.KDK.App.FileDeck3.Instance_https", "File Deck (Extra)", "firewall:firewall_service_opt_file_extra",
                   "Additional HTTPS port", "firewall:firewall_service_desc_file_https_extra", port);
}
std::string SurvHttp(const std::string& port)
{
    return Section("KIVO.KDK.SurveillanceDeck_http", "Surveillance Deck", "firewall:firewall_service_opt_surveillance_extra",
                   "HTTP (Additional port)", "firewall:firewall_service_desc_surveillance_extra", port);
}
std::string SurvHttps(const std::string& port)
{
    return Section("KIVO.KDK.SurveillanceDeck_https", "Surveillance Deck",
                   "firewall:firewall_service_opt_surveillance_extra", "HTTPS (Additional port)",
                   "firewall:firewall_service_desc_surveillance_https_extra", port);
}

// Goes by the output and not by the exit status, since grep also reports failure when it merely
// finds no match.
bool TempDefinitionLeft()
{
    std::string out;
    kivo::test::Run("ls /tmp | grep kivo_apachesys", &out);
    return !out.empty();
}

// The step turns the port keys into service definitions, renames the old ids in the firewall rules
// and then removes the keys. Without keys the ports are 7000, 7001, 9900 and 9901.
TEST(WebSteps, ExtraPortsBecomeServiceDefinitions)
{
    // In the second case 8000 is kept, and cfd_httpsenable and csd_enable each drop one
    // definition. 65536 lies above the highest port, 65535, so 9901 takes its place, just as 0
    // gives 7000 in the third case. Rule 3 named only the dropped surveillance service and goes as
    // a whole. Rule 2 loses one id, and its ports line now stands after action, which the byte
    // comparison includes.
    const StepCase cases[] = {
        {"no keys: every default, old ids renamed whole",
         {{kWebInfo, "hostname=\"nas\"\n"}, {kRules, kOldRules}, {kInstalled, std::nullopt}},
         {{kWebInfo, "hostname=\"nas\"\n"},
          {kInstalled, FileHttp("7000") + FileHttps("7001") + SurvHttp("9900") + SurvHttps("9901")},
          {kRules,
           "[RULE_1]\n"
           "ports=SYS:web,KIVO.KDK.App.FileDeck3.Instance_http,my_file_deck_extra,file_deck_extra_2\n"
           "action=allow\n"
           "[RULE_2]\n"
           "ports=SYS:KIVO.KDK.SurveillanceDeck_http,KIVO.KDK.SurveillanceDeck_https,KIVO.KDK.App.FileDeck3.Instance_https\n"
           "action=allow\n"
           "[RULE_3]\n"
           "ports=SYS:KIVO.KDK.SurveillanceDeck_http\n"
           "action=allow\n"}}, 0,
         {"UpdateExtraPortToFirewall, err: 0"}},
        // A second walk finds the keys gone: the custom ports must stay.
        {"own ports, surveillance off, bad port numbers",
         {{kWebInfo, "hostname=\"nas\"\ncustomizedfiledeck=\"YES\"\ncfd_httpport=\"8000\"\ncfd_httpsenable=\"no\"\n"
                  "cfd_httpsport=\"8001\"\ncsd_enable=\"no\"\nSurveillancePort=\"9999\"\n"
                  "secure_SurveillancePort=\"65536\"\n"},
          {kRules, kOldRules},
          {kInstalled, std::nullopt}},
         {{kWebInfo, "hostname=\"nas\"\n"},
          {kInstalled, FileHttp("8000") + SurvHttps("9901")},
          {kRules,
           "[RULE_1]\n"
           "ports=SYS:web,KIVO.KDK.App.FileDeck3.Instance_http,my_file_deck_extra,file_deck_extra_2\n"
           "action=allow\n"
           "[RULE_2]\n"
           "action=allow\n"
           "ports=SYS:KIVO.KDK.SurveillanceDeck_https,KIVO.KDK.App.FileDeck3.Instance_https\n"}}, 0},
        {"no firewall rules on the device",
         {{kWebInfo, "cfd_httpport=\"0\"\n"}, {kRules, std::nullopt}, {kInstalled, std::nullopt}},
         {{kWebInfo, ""}, {kInstalled, FileHttp("7000") + FileHttps("7001") + SurvHttp("9900") + SurvHttps("9901")}}, 0},
    };
    for (const StepCase& c : cases) {
        RunStepCaseTwice(UpdateExtraPortToFirewall, c);
        EXPECT_FALSE(TempDefinitionLeft()) << c.name;
    }
    // Looks at the file the last case left behind: the definitions must be readable for everyone
    // and writable for the owner alone.
    struct stat st {};
    ASSERT_EQ(stat(kInstalled.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The keys are the only place that knows the custom port. If they were removed although the
// install failed, 8000 would be lost and a later walk would write 7000. Keys and rules therefore
// both stay as they were.
TEST(WebSteps, ExtraPortsStayWhenTheDefinitionsCannotBeInstalled)
{
    const std::string info = "customizedfiledeck=\"yes\"\ncfd_httpport=\"8000\"\n";
    RemoveAll("/usr/kivo/etc/services.d");
    // A plain file in place of the folder makes the install fail.
    WriteFile("/usr/kivo/etc/services.d", "not a folder\n");
    RunStepCaseTwice(UpdateExtraPortToFirewall, {"install fails",
                                            {{kWebInfo, info}, {kRules, kOldRules}},
                                            {{kWebInfo, info}, {kRules, kOldRules}}, -1,
                                            {"install configue file fail! (kivo_apachesys.sc)",
                                             "UpdateExtraPortToFirewall, err: -1"}});
    // The temporary definition has to go on the failure path as well.
    EXPECT_FALSE(TempDefinitionLeft());
    RemoveAll("/usr/kivo/etc/services.d");
}

// The step run in a network namespace of its own, made with the given
// routes and gone with the child: the machine's routes are never touched.
int InNetns(const char* szSetup, int (*step)())
{
    // unshare changes only the process that calls it, so doing it in a child leaves the test
    // program in its own network.
    const pid_t child = fork();
    if (child < 0)
        return -2;
    if (child == 0) {
        // 100 is kept for a setup that failed, so a step run this way must not return it. _exit
        // leaves without flushing the buffers copied from the parent, which would print test
        // output twice.
        if (unshare(CLONE_NEWNET) != 0 || kivo::test::Run(szSetup) != 0)
            _exit(100);
        // An exit status carries eight bits, so -1 leaves the child as 255.
        _exit(step() & 0xFF);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // -2 differs from the 0 and -1 that the cases expect, so a broken setup cannot pass for a
    // result of the step.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return -2;
    // The cast brings the sign back: 255 becomes -1 again.
    return static_cast<signed char>(WEXITSTATUS(status));
}

int UPnPWithRoute()
{
    // The loopback device of a new namespace starts out down. onlink makes the kernel accept the
    // gateway although no route leads to it. The wrapper takes no arguments because the case
    // runner calls a plain step function.
    return InNetns("ip link set lo up && ip route add default via 192.0.2.1 dev lo onlink", UpdateUPnPRouterConf);
}
int UPnPWithoutRoute()
{
    // Here loopback is up but no default route exists, so the step finds no gateway.
    return InNetns("ip link set lo up", UpdateUPnPRouterConf);
}

// When port mapping is on, the step looks up the default gateway and sets router_type to upnp in
// the section with that address.
TEST(WebSteps, UPnPRouterOfTheDefaultGateway)
{
    const std::string conf = "/etc/portforward/router.conf";
    // The gateway's section comes second and the first one has the same key, so a change that
    // ignored sections would hit the wrong router.
    const std::string table = "[192.0.2.9]\nrouter_type=manual\nmodel=x\n[192.0.2.1]\nrouter_type=manual\n";
    // Yes with a capital counts as on. Off or missing means nothing to do and returns 0. If the
    // gateway has no section, the step fails and does not add one.
    const StepCase cases[] = {
        {"off", {{kWebInfo, "runupnpportmapping=\"no\"\n"}, {conf, table}}, {{conf, table}}, 0},
        {"missing", {{kWebInfo, ""}, {conf, table}}, {{conf, table}}, 0},
        {"on", {{kWebInfo, "runupnpportmapping=\"Yes\"\n"}, {conf, table}},
         {{conf, "[192.0.2.9]\nrouter_type=manual\nmodel=x\n[192.0.2.1]\nrouter_type=upnp\n"}}, 0,
         {"UpdateUPnPRouterConf, err=0"}},
        {"no section of the gateway", {{kWebInfo, "runupnpportmapping=\"yes\"\n"}, {conf, "[192.0.2.9]\nrouter_type=manual\n"}}, {{conf, "[192.0.2.9]\nrouter_type=manual\n"}}, -1,
         {"Failed to set section of [192.0.2.1] in file[/etc/portforward/router.conf]"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UPnPWithRoute, c);
    RunStepCaseTwice(UPnPWithoutRoute, {"no default route",
                                   {{kWebInfo, "runupnpportmapping=\"yes\"\n"}, {conf, table}},
                                   {{conf, table}}, -1,
                                   {"InValied Gateway IP []", "UpdateUPnPRouterConf, err=-1"}});
}

// The old file must be gone after the move. A run that finds no old file returns 0 and leaves the
// moved one alone.
TEST(WebSteps, ServerCACertificateMoves)
{
    const std::string oldCert = "/usr/kivo/apache/conf/server-ca.crt";
    const std::string newCert = "/usr/kivo/etc/ssl/ssl.intercrt/server-ca.crt";
    RemoveAll("/usr/kivo/etc/ssl");
    const StepCase cases[] = {
        {"there", {{oldCert, "CA\n"}}, {{oldCert, std::nullopt}, {newCert, "CA\n"}}, 0, {"UpdateMoveServerCACert, err: 0"}},
        {"moved already", {{oldCert, std::nullopt}, {newCert, "CA\n"}}, {{newCert, "CA\n"}}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateMoveServerCACert, c);

    // With a plain file in the way the target folder cannot be made. The certificate then has to
    // stay at its old place, so that a later run can still move it.
    RemoveAll("/usr/kivo/etc/ssl");
    WriteFile("/usr/kivo/etc/ssl", "a file where the folder belongs\n");
    RunStepCaseTwice(UpdateMoveServerCACert, {"no certificate folder",
                                         {{oldCert, "CA\n"}},
                                         {{oldCert, "CA\n"}}, -1,
                                         {"/bin/mkdir -p /usr/kivo/etc/ssl/ssl.intercrt failed.(errno:"}});
    RemoveAll("/usr/kivo/etc/ssl");
}

// Apache virtual hosts do not take over the rewrite rules of the main server unless RewriteOptions
// Inherit says so. The step adds that line after each RewriteEngine on that does not have it yet.
TEST(WebSteps, AltPortSitesInheritTheRewriteRulesOnce)
{
    const std::string avail = "/usr/kivo/etc/sites-available/";
    // The three hosts differ on purpose: the first lacks the option, the second has it, and the
    // third ends the file without a line end.
    const std::string site =
        "<VirtualHost *:8080>\n"
        "    RewriteEngine on\n"
        "    RewriteRule ^/a$ /b\n"
        "</VirtualHost>\n"
        "<VirtualHost *:8443>\n"
        "    RewriteEngine on\n"
        "    RewriteOptions Inherit\n"
        "</VirtualHost>\n"
        "<VirtualHost *:9000>\n"
        "RewriteEngine on";
    // The added line starts at the margin whatever the indent above it. At the end of the file a
    // line break goes in before the option and none after it, so the file still ends without one.
    const std::string inherited =
        "<VirtualHost *:8080>\n"
        "    RewriteEngine on\n"
        "RewriteOptions Inherit\n"
        "    RewriteRule ^/a$ /b\n"
        "</VirtualHost>\n"
        "<VirtualHost *:8443>\n"
        "    RewriteEngine on\n"
        "    RewriteOptions Inherit\n"
        "</VirtualHost>\n"
        "<VirtualHost *:9000>\n"
        "RewriteEngine on\n"
        "RewriteOptions Inherit";
    RemoveAll("/usr/kivo/etc/sites-available");
    RemoveAll("/usr/kivo/etc/sites-enabled");
    // A device without either site folder has nothing to change, which counts as success.
    RunStepCaseTwice(UpdateApacheAltPortConf, {"no site folders", {}, {}, 0, {"UpdateApacheAltPortConf, err: 0"}});

    // This file has a matching name but lies outside the site folders and is reached only through
    // a link, so it must stay as it is. plain.conf lies in the right folder but lacks the alt_port
    // ending.
    WriteFile("/tmp/outside.alt_port.conf", "RewriteEngine on\n");
    mkdir("/usr/kivo/etc/sites-enabled", 0755);
    WriteFile(avail + "plain.conf", "RewriteEngine on\n");
    ASSERT_EQ(symlink("/tmp/outside.alt_port.conf", (avail + "planted.alt_port.conf").c_str()), 0);
    // The same site can now be reached by two paths, and the option may still be added only once.
    ASSERT_EQ(symlink((avail + "web.alt_port.conf").c_str(), "/usr/kivo/etc/sites-enabled/web.alt_port.conf"), 0);
    RunStepCaseTwice(UpdateApacheAltPortConf, {"sites",
                                          {{avail + "web.alt_port.conf", site}},
                                          {{avail + "web.alt_port.conf", inherited},
                                           {avail + "plain.conf", "RewriteEngine on\n"},
                                           {"/tmp/outside.alt_port.conf", "RewriteEngine on\n"}}, 0});
    struct stat st {};
    // lstat looks at the link itself. Had the step put a regular file in its place, the enabled
    // site would no longer follow changes to the available one.
    ASSERT_EQ(lstat("/usr/kivo/etc/sites-enabled/web.alt_port.conf", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    RemoveAll("/usr/kivo/etc/sites-available");
    RemoveAll("/usr/kivo/etc/sites-enabled");
}

}  // namespace

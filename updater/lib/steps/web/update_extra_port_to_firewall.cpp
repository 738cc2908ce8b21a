// The extra ports of the file manager and the surveillance application
// become system service definitions the firewall rules name.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_firewall.h"
#include "kivo_service_conf.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/web/internal.h"

using namespace kivo::updt::web;

namespace {

// Install gives the file this name and DoneBefore looks for it under the same name, so both have
// to use this constant.
constexpr const char* kDefinition = "kivo_apachesys.sc";

// One row ties the old enable key, port key and service id to the definition that replaces them.
// szSection is both the section's heading and the new id written into the firewall rules.
struct ExtraPort {
    const char* szEnableKey;
    const char* szPortKey;
    const char* szSection;
    const char* szTitle;
    const char* szTitleKey;
    const char* szDesc;
    const char* szDescKey;
    const char* szDefaultPort;
    const char* szOldId;
    bool surveillance;  // its old id goes when the service is off
};

// The step below walks this table with a fixed count of 4 and an array of that size, so adding or
// removing a row means changing those too.
constexpr ExtraPort kPorts[] = {
    {"customizedfiledeck", "cfd_httpport", "KIVO.KDK.App.FileDeck3.Instance_http", "File Deck (Extra)",
     "firewall:firewall_service_opt_file_extra", "Extra HTTP port", "firewall:firewall_service_desc_file_extra",
     "7000", "file_deck_extra", false},
    {"cfd_httpsenable", "cfd_httpsport", "KIVO.KDK.App.FileDeck3.Instance_https", "File Deck (Extra)",
     "firewall:firewall_service_opt_file_extra", "Additional HTTPS port",
     "firewall:firewall_service_desc_file_https_extra", "7001", "file_deck_https_extra", false},
    {"csd_enable", "SurveillancePort", "KIVO.KDK.SurveillanceDeck_http", "Surveillance Deck",
     "firewall:firewall_service_opt_surveillance_extra", "HTTP (Additional port)",
     "firewall:firewall_service_desc_surveillance_extra", "9900", "surveillance_deck_extra", true},
    {"csd_httpsenable", "secure_SurveillancePort", "KIVO.KDK.SurveillanceDeck_https", "Surveillance Deck",
     "firewall:firewall_service_opt_surveillance_extra", "HTTPS (Additional port)",
     "firewall:firewall_service_desc_surveillance_https_extra", "9901", "surveillance_deck_https_extra", true},
};

// Only an answer of 1 counts as on; whatever else the library returns means off.
bool Enabled(const ExtraPort& p)
{
    return KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO, p.szEnableKey, "yes", 1) == 1;
}

// Builds one definition as a heading and key="value" lines. The values are not escaped, which
// works because they are constants of the table, apart from the port, which PortOr limits to
// digits.
std::string Section(const ExtraPort& p)
{
    char szPort[16] = {};
    // A port that is missing or cannot be read becomes empty, and PortOr then takes the default:
    // without cfd_httpport the first row gets "7000/tcp".
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, p.szPortKey, szPort, sizeof szPort, 0) <= 0)
        szPort[0] = '\0';
    const std::string port = PortOr(szPort, p.szDefaultPort);
    std::string s = std::string("[") + p.szSection + "]\n";
    auto key = [&](const char* k, const std::string& v) { s += std::string(k) + "=\"" + v + "\"\n"; };
    key("title", p.szTitle);
    key("title_key", p.szTitleKey);
    key("desc", p.szDesc);
    key("desc_key", p.szDescKey);
    key("port_forward", "yes");
    key("dst.ports", port + "/tcp");
    return s;
}

// The settings are gone and the definitions installed: an earlier walk did it.
bool DoneBefore()
{
    // Any nonzero answer, an error included, counts as a key still present, so in doubt the step
    // runs.
    for (const ExtraPort& p : kPorts)
        if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, p.szEnableKey, nullptr, 0, 0) != 0 ||
            KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, p.szPortKey, nullptr, 0, 0) != 0)
            return false;
    struct stat st;
    // Missing keys alone are not enough: a system that never had these settings lacks them too,
    // yet its definition file still has to be installed.
    return stat((std::string(SZD_SERVICES_SYSTEM) + "/" + kDefinition).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Writes the definitions into a folder of root's alone (the installed name
// is the file's own) and installs them. 0 or -1, logged.
int Install(const std::string& content)
{
    // mkdtemp writes the final name over the X's, so this has to be an array and not a pointer to
    // a literal. The folder is created with mode 0700.
    char szDir[] = "/tmp/kivo_apachesys.XXXXXX";
    if (!mkdtemp(szDir)) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to open %s (%s)", "/tmp/kivo_apachesys.sc", strerror(errno));
        return -1;
    }
    const std::string path = std::string(szDir) + "/" + kDefinition;
    int result = 0;
    // Readable like the other definitions once installed; the folder keeps it private until then.
    if (kivo::ReplaceFileContents(path.c_str(), content, 0644) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to open %s (%s)", path.c_str(), strerror(errno));
        result = -1;
    } else if (KIVOServiceConfInstall(path.c_str(), KIVO_SERVICE_CONF_SYSTEM) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "install configue file fail! (%s)\n", kDefinition);
        result = -1;
    }
    // Both are removed after success and failure alike, the file first because rmdir takes only an
    // empty folder.
    unlink(path.c_str());
    rmdir(szDir);
    return result;
}

}  // namespace

extern "C" int UpdateExtraPortToFirewall(void)
{
    if (DoneBefore())
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);

    // The switches are remembered because they are needed twice: here to choose the sections, and
    // below to decide what happens to the old ids. With all four off the content is empty and is
    // installed all the same.
    bool enabled[4];
    std::string content;
    for (size_t i = 0; i < 4; ++i) {
        enabled[i] = Enabled(kPorts[i]);
        if (enabled[i])
            content += Section(kPorts[i]);
    }
    // The rules name the new ids and the settings go only once the
    // definitions are in place; a failure leaves all for the next walk.
    if (Install(content) != 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);

    int err = 0;
    struct stat st;
    // Without a rule folder there are no ids to change, and the step goes straight on to the old
    // keys.
    const bool haveRules = stat(SZD_FIREWALL, &st) == 0 && S_ISDIR(st.st_mode);
    for (size_t i = 0; haveRules && i < 4; ++i) {
        const ExtraPort& p = kPorts[i];
        // A file manager id is renamed whether its port is on or off; a surveillance id only when
        // it is on, otherwise its records are removed. With csd_enable off,
        // surveillance_deck_extra disappears from the rules, while file_deck_extra still becomes
        // KIVO.KDK.App.FileDeck3.Instance_http.
        if (!p.surveillance || enabled[i]) {
            if (!RenameFirewallService(p.szOldId, p.szSection)) {
                UPDT_STEP_LOG(LOG_ERR, "Fail to replace %s", p.szOldId);
                err = -1;
            }
        } else if (KIVOFirewallServRemoveRec(p.szOldId) != 0) {
            UPDT_STEP_LOG(LOG_ERR, "Remove service record in firewall rule fail![0x%04X %s:%d]", KIVO_ERR_STATE_ARGS);
            err = -1;
        }
    }
    // The keys must outlive a failed rule change: once they were gone, DoneBefore would report the
    // work as finished and the remaining rules would not be tried again.
    if (err != 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
    for (const ExtraPort& p : kPorts) {
        for (const char* szKey : {p.szEnableKey, p.szPortKey}) {
            if (UPDTInfoRemoveKey(szKey) < 0) {
                UPDT_STEP_LOG(LOG_ERR, "Failed to remove [%s] in %s, kivoerr=[0x%04X %s:%d]", szKey, KVLIB_SZF_KIVOINFO,
                              KIVO_ERR_STATE_ARGS);
                err = -1;
            }
        }
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}

// SNMP gets a read-only community for the device itself.
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "kivo_cxx/file_rewrite.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

namespace {

constexpr const char* kSnmpdCommunityConf = "/usr/kivo/etc/snmpd.conf";
// The community is a device setting; the firmware's defaults carry it.
constexpr const char* kCommunityKey = "snmp_local_community";

// The community from the settings, else the defaults; "" when neither has a
// usable one (a word of printable characters: it goes into a config line).
std::string Community()
{
    char sz[128] = {};
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, kCommunityKey, sz, sizeof sz, 0) <= 0 &&
        KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, kCommunityKey, sz, sizeof sz, 0) <= 0)
        return {};
    for (const char* p = sz; *p; ++p)
        if (*p <= ' ' || *p == 0x7F || *p == '#')
            return {};
    return sz;
}

}  // namespace

extern "C" int UpdateSNMPLocalCommunity(void)
{
    const std::string community = Community();
    if (community.empty()) {
        UPDT_STEP_LOG(LOG_ERR, "No read-only community for localhost in %s", KVLIB_SZF_KIVOINFO_DEFAULTS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    const std::string line = "rocommunity " + community + " localhost";
    int r;
    struct stat st;
    errno = 0;
    const bool running = KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO, "runsnmpd", "yes", 0) == 1;
    if (running && stat(kSnmpdCommunityConf, &st) == 0) {
        // Added once: a later walk finds the line there.
        bool present = false;
        kivo::updt::LineRewrite how;
        how.onLine = [&](std::string_view l, kivo::FileRewrite&) -> int {
            if (l.substr(0, l.find('\n')) == line)
                present = true;
            return 0;
        };
        how.onEnd = [&](kivo::FileRewrite& out, bool) -> int {
            if (present)
                return 0;
            return out.Write("\n" + line + "\n") ? 1 : -1;
        };
        r = kivo::updt::RewriteFileLines(kSnmpdCommunityConf, how);
    } else if (running) {
        r = kivo::ReplaceFileContents(kSnmpdCommunityConf, "\n" + line + "\n");
    } else {
        r = kivo::ReplaceFileContents(kSnmpdCommunityConf, line + "\n");
    }
    if (r < 0) {
        UPDT_STEP_LOG(LOG_ERR, "fail to open [%s]! errno=%d/%m", kSnmpdCommunityConf, errno);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}

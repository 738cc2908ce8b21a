// The telnet switch of the settings follows the inet daemon's configuration;
// the disabled telnet lines of old firmware are dropped from it.
#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <string_view>

#include "kvlib_error.h"
#include "kvlib_settings.h"

namespace {

constexpr const char* kInetd = "/etc/inetd.conf";

std::string_view WithoutIndent(std::string_view line)
{
    // A line of blanks alone gives npos, and substr would throw on it, hence the empty view.
    const size_t start = line.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view{} : line.substr(start);
}

}  // namespace

extern "C" int UpdateAddRunTelnetInKivoinfo(void)
{
    bool telnetOn = false;
    bool readWhole = false;
    kivo::updt::LineRewrite how;
    how.onLine = [&](std::string_view line, kivo::FileRewrite&) -> int {
        const std::string_view text = WithoutIndent(line);
        // Only a tab right after the word matches: "#telnet" followed by a space, or "# telnet",
        // stays in the file.
        if (text.starts_with("#telnet\t"))
            return 1;  // dropped
        // The seventh character must be a blank, so "telnets" does not count; the size check keeps
        // text[6] in range for a bare "telnet".
        if (text.starts_with("telnet") && text.size() > 6 && (text[6] == ' ' || text[6] == '\t'))
            telnetOn = true;
        return 0;
    };
    // Marks that the lines were all seen. If the rewrite fails after this, the setting is still
    // updated from them, though the step returns -1.
    how.onEnd = [&](kivo::FileRewrite&, bool) -> int {
        readWhole = true;
        return 0;
    };
    int failed = 0;
    if (kivo::updt::RewriteFileLines(kInetd, how) < 0) {
        failed = 1;
        const int code = KVLIBCErrGet();
        if (code == ERR_RENAME_FAILED)
            UPDT_STEP_LOG(LOG_ERR, "failed to rename %s", kInetd);
        else if (code == ERR_OPEN_FAILED || code == ERR_READ_FAILED)
            UPDT_STEP_LOG(LOG_ERR, "failed to read %s", kInetd);
        else
            UPDT_STEP_LOG(LOG_ERR, "failed to write %s", kInetd);
    }
    // Without the whole file the switch cannot be known: the settings stay.
    if (readWhole) {
        // The new key is stored before the old "telnet" key is removed, so a failed write leaves
        // the old one in place.
        if (KVLIBCINFOSetKeyValue("runtelnet", telnetOn ? "yes" : "no") != 0) {
            UPDT_STEP_LOG(LOG_ERR, "Failed to update \"%s\" in /etc/kivoinfo.conf.", "runtelnet");
            failed = 1;
        } else if (UPDTInfoRemoveKey("telnet") != 0) {
            failed = 1;
        }
    }
    UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, failed);
    return failed ? -1 : 0;
}

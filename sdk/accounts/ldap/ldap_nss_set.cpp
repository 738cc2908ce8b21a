#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"

namespace kivo::ldap {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

int NssLineEdit(std::string_view line, std::string_view service, bool bAdd, std::string& out)
{
    if (service.empty())
        return 0;
    if (bAdd) {
        if (line.find(service) != std::string_view::npos)
            return 0;
        out.assign(line);
        out += ' ';
        out += service;
        return 1;
    }
    // Sources follow the colon; only a whole word is the service.
    const size_t colon = line.find(':');
    size_t pos = colon == std::string_view::npos ? 0 : colon + 1;
    while (pos < line.size()) {
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        size_t end = pos;
        while (end < line.size() && !IsBlank(line[end]))
            ++end;
        if (end > pos && line.substr(pos, end - pos) == service) {
            // The blank before the word goes with it; a first word takes the blank after.
            size_t from = pos, to = end;
            if (from > 0 && IsBlank(line[from - 1]))
                --from;
            else if (to < line.size() && IsBlank(line[to]))
                ++to;
            out.assign(line.substr(0, from));
            out.append(line.substr(to));
            return 1;
        }
        pos = end;
    }
    return 0;
}

}  // namespace kivo::ldap

extern "C" int KIVOLDAPNssSet(const char *szDatabase, const char *szService, int bAdd)
{
    if (!KIVO_LDAP_CHECK(szDatabase) || !KIVO_LDAP_CHECK(szService))
        return -1;
    if (bAdd != 0 && bAdd != 1)
        return 0;
    if (KVLIBCFileExist(SZF_NSSWITCH_CONF) != 1) {
        KIVO_LOG(LOG_ERR, "File %s is not found, trying to copy from %s", SZF_NSSWITCH_CONF,
                 SZF_NSSWITCH_CONF_DEFAULTS);
        if (KVLIBCExec("/bin/cp", SZF_NSSWITCH_CONF_DEFAULTS, SZF_NSSWITCH_CONF, nullptr, nullptr) != 0) {
            KIVO_LOG(LOG_ERR, "File %s is not found", SZF_NSSWITCH_CONF_DEFAULTS);
            KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
            return -1;
        }
    }
    // The line that begins with "db:" is the one read and the one replaced,
    // so "shadow:" never edits "gshadow:".
    const std::string match = std::string(szDatabase) + ":";
    char szLine[1024];
    const int r = KVLIBCFileGetLine(SZF_NSSWITCH_CONF, match.c_str(), szLine, sizeof szLine,
                                    KVLIBC_FILE_LINE_PREFIX);
    if (r < 0) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    if (r == 0)
        return 0;  // a database without a line is not added
    std::string newLine;
    if (kivo::ldap::NssLineEdit(szLine, szService, bAdd == 1, newLine) == 0)
        return 0;
    return KVLIBCFileSetLine(SZF_NSSWITCH_CONF, match.c_str(), newLine.c_str(), KVLIBC_FILE_LINE_PREFIX) < 0 ? -1 : 0;
}

/*
 * Adds, renames or removes a name in the "auth users" line of the rsync daemon's configuration.
 * The line is read, split at the commas into a vector, edited there, then joined and written back
 * as a whole. This also evens out the spacing and drops empty entries. Names are compared without
 * regard to case.
 */
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "kivo_cxx/log.h"
#include "kivo_netbkp.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_string.h"

namespace {

constexpr const char *kAuthUserKey = "auth users =";

std::string Trim(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Returns the position of the first match, or -1 if there is none or sz is null, as the unused
// name may be for an add or a remove.
int Find(const std::vector<std::string> &names, const char *sz)
{
    for (size_t i = 0; sz && i < names.size(); ++i)
        if (strcasecmp(names[i].c_str(), sz) == 0)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

extern "C" int NetBackupSetAuthUser(const char *szOldName, const char *szNewName, int op)
{
    // Each operation needs only the names it uses; an unknown op fails all three cases.
    const bool argsOk = (op == KIVO_NETBKP_OP_ADD && szNewName) ||
                        (op == KIVO_NETBKP_OP_MODIFY && szOldName && szNewName) ||
                        (op == KIVO_NETBKP_OP_REMOVE && szOldName);
    if (!argsOk) {
        KIVO_LOG_FORM3(LOG_ERR, "%s %s(%d) : ", __FILE_NAME__, __func__, __LINE__,
                       "bad parameters");
        return -1;
    }
    char line[128];
    const int got = KVLIBCFileGetLine(SZF_RSYNCD_CONF, kAuthUserKey, line, sizeof line, 0);
    if (got < 0) {
        KIVO_LOG_FILE_AND_FN(LOG_ERR,
                             "KVLIBCFileGetLine(szStrFile=[%s], szKey=[auth users]) failed",
                             SZF_RSYNCD_CONF);
        return -1;
    }
    // Without a line there is nothing to remove, and a modify acts like an add.
    if (got == 0) {
        if (op == KIVO_NETBKP_OP_REMOVE)
            return 0;
        const std::string add = std::string("auth users = ") + szNewName;
        if (KVLIBCFileAddLine(SZF_RSYNCD_CONF, nullptr, add.c_str(), KVLIBC_FILE_LINE_AFTER) <= 0) {
            KIVO_LOG_FILE_AND_FN(LOG_ERR, "KVLIBCFileAddLine(szStrFile=[%s], szLine=[%s]) failed",
                                 SZF_RSYNCD_CONF, add.c_str());
            return -1;
        }
        return 0;
    }
    const std::string list = Trim(strchr(line, '=') + 1);
    std::vector<std::string> names;
    // For "ann, bob" the first comma is at 3 and the next search starts at 4. The last part ends
    // at 8, which sets pos to 9 and ends the loop.
    for (size_t pos = 0; pos <= list.size();) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string name = Trim(list.substr(pos, comma - pos));
        if (!name.empty())
            names.push_back(name);
        pos = comma + 1;
    }
    const int oldAt = Find(names, szOldName);
    const int newAt = Find(names, szNewName);
    if (op == KIVO_NETBKP_OP_ADD) {
        // The name is already listed, so the file is left alone.
        if (newAt >= 0)
            return 0;
        names.push_back(szNewName);
    } else if (op == KIVO_NETBKP_OP_MODIFY) {
        // A rename of an unknown user adds the new name; otherwise it takes the old one's place in
        // the list.
        if (oldAt < 0)
            names.push_back(szNewName);
        else
            names[oldAt] = szNewName;
    } else if (oldAt < 0) {
        // Removing an unknown name is logged but is not an error: the list is written back with
        // the same names.
        KIVO_LOG_FILE_AND_FN(LOG_ERR, "KVLIBCSzListRemove() failed!! szOldName=%s", szOldName);
    } else {
        names.erase(names.begin() + oldAt);
    }
    std::string next = "auth users = ";
    for (const std::string &n : names)
        next += n + ",";
    // Drops the comma after the last name: "ann,bob," becomes "ann,bob".
    next.pop_back();
    // The list is read back through a 128-byte line; a longer one could not
    // be edited again.
    if (next.size() >= sizeof line) {
        // With the terminator counted, 127 characters is the longest line that passes.
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        KIVO_LOG_FILE_AND_FN(LOG_ERR, "KVLIBCFileSetLine(szFile=[%s], szKey=[auth users]) failed",
                             SZF_RSYNCD_CONF);
        return -1;
    }
    if (KVLIBCFileSetLine(SZF_RSYNCD_CONF, kAuthUserKey, next.c_str(), KVLIBC_FILE_LINE_PREFIX) <= 0) {
        KIVO_LOG_FILE_AND_FN(LOG_ERR, "KVLIBCFileSetLine(szFile=[%s], szKey=[auth users]) failed",
                             SZF_RSYNCD_CONF);
        return -1;
    }
    return 0;
}

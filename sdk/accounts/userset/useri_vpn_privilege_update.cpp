#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "kivo_cxx/account_change.h"
#include "kivo_user_set.h"
#include "kvlib_file.h"

namespace {

// The key of a "key=value" line as the key=value reader takes it: blanks and
// one pair of quotes off; none for a comment.
std::string KeyOf(const std::string& line)
{
    if (line.empty() || line[0] == '#' || line[0] == ';')
        return {};
    std::string key = line.substr(0, line.find_first_of("=\n"));
    const size_t b = key.find_first_not_of(" \t");
    key = b == std::string::npos ? std::string() : key.substr(b, key.find_last_not_of(" \t") - b + 1);
    if (key.size() >= 2 && key.front() == '"' && key.back() == '"')
        key = key.substr(1, key.size() - 2);
    return key;
}

// One rewrite: the old name's lines gone, the new name's first line (or a
// line at the end) holding the value. In a user set it joins the batch's
// change, so that the privilege moves with the name or not at all.
void Move(const char* szOld, const char* szNew, const std::string& value)
{
    struct stat st;
    if (stat(SZF_VPN_PRIVILEGE, &st) != 0)
        return;
    std::ifstream in(kivo::accounts::ReadPath(SZF_VPN_PRIVILEGE), std::ios::binary);
    std::ostringstream old;
    old << in.rdbuf();
    const std::string text = old.str();
    std::string out;
    bool set = false;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        const std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at + 1);
        at += line.size();
        const std::string key = KeyOf(line);
        if (szOld && key == szOld)
            continue;
        if (key == szNew) {
            if (!set)
                out += std::string(szNew) + "=" + value + "\n";
            set = true;
            continue;
        }
        out += line;
    }
    if (!set) {
        if (!out.empty() && out.back() != '\n')
            out += "\n";
        out += std::string(szNew) + "=" + value + "\n";
    }
    kivo::FileRewrite rw;
    if (rw.Begin(SZF_VPN_PRIVILEGE, &st) == 0 && rw.Write(out))
        kivo::accounts::CommitFile(rw);
}

}  // namespace

extern "C" void USERIVPNPrivilegeUpdate(const char *szNewName, const char *szOldName)
{
    struct stat st;
    char enable[16] = {};
    if (!szNewName || stat(SZF_VPN_PRIVILEGE, &st) != 0 || !S_ISREG(st.st_mode) ||
        KVLIBCFileGetKeyValue(SZF_VPN_CONF, "privilege_enable", enable, sizeof enable, 0) < 0)
        return;
    if (!szOldName) {
        if (std::strcmp(enable, "no") == 0)
            Move(nullptr, szNewName, "0");
        return;
    }
    if (std::strcmp(szOldName, szNewName) == 0)
        return;
    char value[16] = {};
    if (KVLIBCFileGetKeyValue(kivo::accounts::ReadPath(SZF_VPN_PRIVILEGE).c_str(), szOldName, value, sizeof value,
                              0) <= 0 ||
        !*value)
        return;
    Move(szOldName, szNewName, value);
}

/*
 * Common reading helpers of the FTP code: a line walker, access to the settings file and the
 * parser of deny file lines.
 */
#include <cstring>
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/line_reader.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_string.h"

namespace kivo::ftp {

// The result is false both when fn stops the walk and when reading fails, so a caller that needs
// to tell them apart must keep its own flag.
bool ForEachLine(FILE* fp, const std::function<bool(std::string& line)>& fn)
{
    LineReader lines(fp);
    std::string_view raw;
    while (lines.Next(raw)) {
        std::string line(raw);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!fn(line))
            return false;
    }
    return !lines.Failed();
}

bool SettingGet(const char* szKey, char* buf, int cb)
{
    buf[0] = '\0';
    return KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, szKey, buf, cb, 0) >= 0;
}

bool SettingIsYes(const char* szKey)
{
    char value[256];
    return SettingGet(szKey, value, sizeof value) && strcasecmp(value, "yes") == 0;
}

std::string DenyAddress(std::string_view raw)
{
    std::string line(raw);
    if (KVLIBCStrTrimSpace(line.data(), nullptr) < 0)
        return "";
    // The trim works on the C string in place, so the std::string must be cut to its new length.
    line.resize(std::strlen(line.c_str()));
    if (line.empty() || line[0] == '#')
        return "";
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return "";
    const size_t end = line.find(':', colon + 1);
    std::string addr = line.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
    if (KVLIBCStrTrimSpace(addr.data(), nullptr) < 0)
        return "";
    addr.resize(std::strlen(addr.c_str()));
    return addr;
}

}  // namespace kivo::ftp

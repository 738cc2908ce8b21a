#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_domain.h"

namespace kivo::domain {

bool ToolFirstLine(const char* const argv[], std::string& line, size_t cbLine, bool* pbStarted)
{
    std::string out;
    ToolIo io;
    io.pOut = &out;
    const int r = RunTool(argv, io);
    if (pbStarted)
        *pbStarted = r >= 0 && r != 255;
    line.clear();
    if (r < 0 || r == 255)
        return false;
    const size_t end = out.find('\n');
    if (out.empty() || end == 0)
        return false;
    line = out.substr(0, end == std::string::npos ? out.size() : end);
    if (cbLine > 0 && line.size() > cbLine - 1)
        line.resize(cbLine - 1);
    return true;
}

const char* ListFile(int bGroup)
{
    return bGroup ? SZF_DOMAIN_GROUP : SZF_DOMAIN_USER;
}

const char* ListPidFile(int bGroup)
{
    return bGroup ? SZF_DOMAIN_GROUP_PID : SZF_DOMAIN_USER_PID;
}

std::string ListTempFile(int bGroup)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s.%u", bGroup ? SZF_DOMAIN_GROUP_TMP : SZF_DOMAIN_USER_TMP,
                  static_cast<unsigned>(getpid()));
    return buf;
}

std::string ListHead(const char* szList)
{
    std::string list(szList ? szList : "");
    if (list.size() > 127)
        list.resize(127);
    std::string out;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        std::string item = list.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.find('*') != std::string::npos)
            continue;
        item = item.substr(0, item.find(':'));
        if (item.empty())
            continue;
        if (!out.empty())
            out += ',';
        out += item;
    }
    return out;
}

}  // namespace kivo::domain

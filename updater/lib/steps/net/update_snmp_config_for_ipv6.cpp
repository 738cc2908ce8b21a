// The read-only community also answers over IPv6: a "rocommunity6" twin of
// the first "rocommunity" line.
#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kSnmpdIpv6Conf = "/usr/kivo/etc/snmpd.conf";

std::string_view WithoutLineEnd(std::string_view line)
{
    return line.substr(0, line.find('\n'));
}

// The directive's word and what follows its first blank; false without one.
bool Split(std::string_view line, std::string_view& word, std::string_view& rest)
{
    line = WithoutLineEnd(line);
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return false;
    word = line.substr(0, blank);
    rest = line.substr(blank + 1);
    return true;
}

}  // namespace

extern "C" int UpdateSNMPConfigforIPv6(void)
{
    if (access(kSnmpdIpv6Conf, F_OK) != 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);

    std::string twin;  // empty until the first community line is seen
    std::vector<std::string> twins;
    kivo::updt::LineRewrite how;
    how.onLine = [&](std::string_view line, kivo::FileRewrite&) -> int {
        std::string_view word, rest;
        if (!Split(line, word, rest))
            return 0;
        if (twin.empty() && word == "rocommunity")
            twin = "rocommunity6 " + std::string(rest);
        else if (word == "rocommunity6")
            twins.emplace_back(WithoutLineEnd(line));
        return 0;
    };
    how.onEnd = [&](kivo::FileRewrite& out, bool lastLineEnded) -> int {
        if (twin.empty() || std::find(twins.begin(), twins.end(), twin) != twins.end())
            return 0;
        if (!lastLineEnded && !out.Write("\n"))
            return -1;
        return out.Write(twin + "\n") ? 1 : -1;
    };
    const int err = kivo::updt::RewriteFileLines(kSnmpdIpv6Conf, how) < 0 ? -1 : 0;
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, err);
}

// What a join must show before it may say it worked: the controller takes the
// machine account (over Kerberos for ADS) and winbind answers for the domain.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_domain.h"

namespace kivo::domain {

namespace {

// How far Kerberos lets the two clocks be apart.
constexpr long kMaxSkew = 300;
// How long winbind may take to answer after the service started.
constexpr int kWinbindWait = 30;

bool ToolSucceeds(std::vector<const char*> argv, std::string* pOut = nullptr)
{
    argv.push_back(nullptr);
    ToolIo io;
    io.pOut = pOut;
    return RunTool(argv.data(), io) == 0;
}

bool WinbindAnswers()
{
    for (int i = 0; i < kWinbindWait; ++i) {
        if (i)
            sleep(1);
        if (ToolSucceeds({SZF_SMB_WBINFO, "-p"}) && ToolSucceeds({SZF_SMB_WBINFO, "-t"}))
            return true;
    }
    return false;
}

}  // namespace

bool ControllerClockSkew(std::string_view out, time_t now, long& skew)
{
    // Samba's own "net ads info" tells the difference itself.
    constexpr std::string_view kOffset = "Server time offset: ";
    for (size_t at = 0; at < out.size();) {
        const size_t end = std::min(out.find('\n', at), out.size());
        const std::string_view line = out.substr(at, end - at);
        if (line.substr(0, kOffset.size()) == kOffset) {
            const std::string figure(line.substr(kOffset.size()));
            char* pEnd = nullptr;
            const long l = std::strtol(figure.c_str(), &pEnd, 10);
            if (pEnd == figure.c_str())
                return false;
            skew = l;
            return true;
        }
        at = end + 1;
    }
    // "Thu, 17 Dec 2026 02:30:00 UTC": the controller's time in the local zone.
    const std::string line(out.substr(0, out.find('\n')));
    struct tm tm {};
    const char* end = strptime(line.c_str(), "%a, %d %b %Y %H:%M:%S", &tm);
    if (!end)
        return false;
    tm.tm_isdst = -1;
    const time_t dc = mktime(&tm);
    if (dc == static_cast<time_t>(-1))
        return false;
    skew = static_cast<long>(dc - now);
    return true;
}

bool MembershipWorks(bool bAds, const char* szDC, std::string& why)
{
    if (!ToolSucceeds({SZF_SMB_NET, bAds ? "ads" : "rpc", "testjoin"})) {
        KIVO_LOG(LOG_ERR, "testjoin failed after the join");
        why = "The domain does not accept the machine account of this device.";
        return false;
    }
    if (WinbindAnswers())
        return true;
    KIVO_LOG(LOG_ERR, "winbind does not answer for the domain after the join");
    why = "The domain's users cannot be reached: winbind does not answer.";
    if (!bAds)
        return false;
    std::vector<const char*> argv = {SZF_SMB_NET, "ads", "time"};
    if (szDC && *szDC && NotAnOption(szDC)) {
        argv.push_back("-S");
        argv.push_back(szDC);
    }
    const auto skewBy = [&argv](const char* szVerb, long& skew) {
        argv[2] = szVerb;
        std::string out;
        return ToolSucceeds(argv, &out) && ControllerClockSkew(out, time(nullptr), skew);
    };
    long skew = 0;
    // Samba's own net has no "ads time".
    if ((skewBy("time", skew) || skewBy("info", skew)) && std::labs(skew) > kMaxSkew) {
        KIVO_LOG(LOG_ERR, "clock skew with the domain controller: %ld s", skew);
        char sz[256];
        std::snprintf(sz, sizeof sz,
                      "The clock of this device is %ld seconds apart from the domain controller's; Kerberos allows "
                      "%ld. Please set the time.",
                      std::labs(skew), kMaxSkew);
        why = sz;
    }
    return false;
}

}  // namespace kivo::domain

/*
 * Adds the externally reachable URL to a list of local ones. The host comes from the configured
 * external address or, with DDNS on, from a helper tool when no address is set. The port is the
 * external one if configured, otherwise the admin port, with "5000" as the last resort.
 */
#include <algorithm>
#include <cstring>

#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/command.h"
#include "kivo_notify.h"

namespace kivo::notify {
namespace {

std::string AdminPort(int cb)
{
    std::string port;
    return ReadSetting(kInfo, "admin_port", port, cb) > 0 ? port : "5000";
}

void Append(std::string& list, size_t cbList, const std::string& host, const std::string& port)
{
    // The leading ", " continues a list that has no trailing comma. An entry that would reach
    // cbList is left out, and the caller is not told.
    const std::string entry = ", http://" + host + ":" + port + "/";
    if (list.size() + entry.size() < cbList)
        list += entry;
}

}  // namespace

int MailIAppendExternalUrl(std::string& list, size_t cbList)
{
    std::string host, extPort, ddns;
    // An empty value is accepted here and handled below; only a failed read ends the function.
    if (ReadSetting(kInfo, "external_host_ip", host, 1024) < 0 ||
        ReadSetting(kInfo, "external_port_qel_http", extPort, 16) < 0)
        return -1;
    if (ReadSetting(kInfo, "ddns_update", ddns, 16) > 0 && strcasecmp(ddns.c_str(), "yes") == 0) {
        std::string name;
        // The name is looked up even if a configured host will take precedence, so a failed lookup
        // returns -1 in either case.
        if (MailIGetDdnsHostname(name) != 0)
            return -1;
        const std::string port = AdminPort(1024);
        Append(list, cbList, host.empty() ? name : host, extPort.empty() ? port : extPort);
        return 0;
    }
    // Without DDNS there is no other source for the host.
    if (host.empty())
        return -1;
    Append(list, cbList, host, extPort.empty() ? AdminPort(16) : extPort);
    return 0;
}

// Takes the first line of the tool's output as the name, cut at the first CR or LF and at 511
// bytes.
int MailIGetDdnsHostname(std::string& name)
{
    CommandOutput tool;
    if (!tool.Start({SZF_NOTIFY_DDNSINFO, "--get-hostname"})) {
        KIVO_LOG(LOG_ERR, "failed to popen 'kivoddnsinfo --get-hostname', errno=%m");
        return -1;
    }
    std::string line;
    tool.ReadLine(line);
    tool.Finish();
    // The tool's line end is no part of the name.
    name = line.substr(0, std::min(line.find_first_of("\r\n"), size_t{511}));
    return 0;
}

}  // namespace kivo::notify

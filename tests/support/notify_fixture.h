// Fixtures of the notification tests: the device's notification files and
// tool fakes, the deny list's records; the local sinks of a mail server and
// the web gateways are in net_sink.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net_sink.h"

namespace kivo::test {

// A deny-list record as the login services write it (host byte order).
struct DenyRecord {
    uint32_t blockedSince;
    std::string addr;
    bool operator==(const DenyRecord&) const = default;
};
void WriteDenyList(const std::vector<DenyRecord>& records, const std::string& trailing = "");
std::vector<DenyRecord> ReadDenyList();

// The device's notification files: settings without mail or SMS, the "enu"
// templates with the given text, an empty filter file and the recording
// fakes of kivoqelnotify, notification_utils and kivoddnsinfo.
void InstallNotifyDevice(const std::string& templates);
// The SMS settings with a provider whose template is urlTemplate.
void WriteSmsConf(const std::string& urlTemplate, const std::string& extraKivosms = "",
                  const std::string& sepchar = "+");
// Leaves the test process in a network namespace of its own with lo up.
void EnterLoopbackNamespace();

}  // namespace kivo::test

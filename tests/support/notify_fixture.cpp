/*
 * Writes the files and fake tools that notification tests start from, and converts deny-list
 * records to and from their bytes on disk. InstallNotifyDevice removes the SMS settings, so
 * WriteSmsConf has to come after it. EnterLoopbackNamespace writes nothing; it moves the caller to
 * a network of its own.
 */
#include "notify_fixture.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "devroot.h"

namespace kivo::test {

void WriteDenyList(const std::vector<DenyRecord>& records, const std::string& trailing)
{
    std::string bytes;
    for (const DenyRecord& r : records) {
        // A record takes 44 bytes: 4 for the time and 40 for the address, padded with zeros. An
        // address of 40 characters or more fills its field without a closing zero, which is why
        // ReadDenyList uses strnlen.
        char rec[44] = {};
        std::memcpy(rec, &r.blockedSince, 4);
        std::memcpy(rec + 4, r.addr.data(), std::min<size_t>(r.addr.size(), 40));
        bytes.append(rec, sizeof rec);
    }
    WriteFile("/etc/kivoIPs.deny", bytes + trailing, 0666);
}

std::vector<DenyRecord> ReadDenyList()
{
    const std::string bytes = ReadFile("/etc/kivoIPs.deny");
    std::vector<DenyRecord> out;
    // Only whole records are read: 100 bytes give those at 0 and 44, and the last 12 bytes are
    // left out.
    for (size_t at = 0; at + 44 <= bytes.size(); at += 44) {
        DenyRecord r;
        std::memcpy(&r.blockedSince, bytes.data() + at, 4);
        r.addr.assign(bytes.data() + at + 4, strnlen(bytes.data() + at + 4, 40));
        out.push_back(r);
    }
    return out;
}

void InstallNotifyDevice(const std::string& templates)
{
    WriteFile("/etc/kivoinfo.conf", "language=\"def\"\nmaillang=\"enu\"\nadmin_port=\"5000\"\n");
    WriteFile("/etc.defaults/kivoinfo.conf", "mailfrom=\"Disk Deck\"\nunique=\"kivo_x86_test\"\n");
    RemoveAll("/usr/kivo/etc/kivosms.conf");
    RemoveAll("/usr/kivo/etc/notification");
    WriteFile("/usr/kivo/etc/notification/notification_filter.setting", "");
    WriteFile("/usr/kivo/kivoman/webman/texts/enu/mails", templates);
    for (const char* tool : {"/usr/kivo/bin/kivoqelnotify", "/usr/kivo/bin/notification_utils",
                             "/usr/kivo/sbin/kivoddnsinfo"}) {
        const std::string name = std::strrchr(tool, '/') + 1;
        // The fakes append a line for each call, so the lines of an earlier test have to go first.
        RemoveAll("/tmp/fake." + name + ".args");
        InstallFake(tool, "echo \"$@\" >> /tmp/fake." + name + ".args\n" +
                              (name == "kivoddnsinfo" ? "echo nas.ddns.example\n" : ""));
    }
}

void WriteSmsConf(const std::string& urlTemplate, const std::string& extraKivosms,
                  const std::string& sepchar)
{
    // extraKivosms lands in the [kivosms] section, ahead of [gw], the section that server=gw
    // names.
    WriteFile("/usr/kivo/etc/kivosms.conf",
              "[kivosms]\nsms_enable=yes\nserver=gw\nuser=alice\npasswd=\nphone1code=886\n"
              "phone1num=912345678\nphone2code=\nphone2num=\ninterval=0\n" +
                  extraKivosms + "\n[gw]\nport=80\nurl=http://gw.example/\ntemplate=" +
                  urlTemplate + "\nsepchar=" + sepchar + "\nneedssl=no\n");
}

void EnterLoopbackNamespace()
{
    // Needs the privilege to create namespaces. A socket belongs to the namespace it was created
    // in, so sinks have to be started after this call.
    ASSERT_EQ(::unshare(CLONE_NEWNET), 0);
    ASSERT_EQ(Run("ip link set lo up"), 0);
}

}  // namespace kivo::test

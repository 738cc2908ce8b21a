// What the notification tests share: one network and host name of their own,
// the device's notification files, the SMTP library in the root's /lib.
#pragma once

#include <ctime>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <unistd.h>

#include "devroot.h"
#include "kvlib_base64.h"
#include "kvlib_crypt.h"
#include "notify_fixture.h"

namespace kivo::test {

inline const char* kInfo = "/etc/kivoinfo.conf";

// A network namespace with eth0 at 192.0.2.10 and the host name
// "nas.example.org", once for the program.
inline void EnterNotifyNetwork()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ASSERT_EQ(::unshare(CLONE_NEWNET | CLONE_NEWUTS), 0);
    ASSERT_EQ(Run("ip link set lo up && ip link add eth0 type veth peer name veth0 && "
                  "ip addr add 192.0.2.10/24 dev eth0 && ip link set eth0 up && "
                  "ip link set veth0 up"),
              0);
    ASSERT_EQ(::sethostname("nas.example.org", 15), 0);
}

inline bool InstallSmtpLibrary()
{
    const std::string lib = BuildDir() + "/tools/devsim/libkivosmtp.so";
    if (!FileExists(lib))
        return false;
    // A new file, never written over one a former send still has mapped.
    return Run("cp " + lib + " /lib/.libkivosmtp.so.new && mv -f /lib/.libkivosmtp.so.new "
               "/lib/libkivosmtp.so") == 0;
}

inline std::string Encrypted(const char* szPlain)
{
    char out[256] = {};
    return KVLIBCryptSzEncrypt(szPlain, out, sizeof out) ? out : "";
}

inline std::string Base64Decoded(const std::string& text)
{
    std::string out(text.size(), '\0');
    int cb = static_cast<int>(out.size());
    if (!KIVOEncodingBase64Decode(text.c_str(), static_cast<unsigned>(text.size()), out.data(), &cb))
        return "<bad base64>";
    out.resize(static_cast<size_t>(cb));
    return out;
}

inline std::string UrlDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// One field of a form body, decoded; "<none>" when absent.
inline std::string FormField(const std::string& body, const std::string& name)
{
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find('&', at);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(at, end - at);
        if (pair.compare(0, name.size() + 1, name + "=") == 0)
            return UrlDecoded(pair.substr(name.size() + 1));
        at = end + 1;
    }
    return "<none>";
}

inline std::string Today()
{
    const time_t now = ::time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

}  // namespace kivo::test

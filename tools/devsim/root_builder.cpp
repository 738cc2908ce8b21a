/*
 * Fills a device root with the files that make it look like one board. The skeleton is laid first,
 * then the settings are composed as key="value" text and written out. Files for /etc go straight
 * into the root, while the hardware entry and the key reader go under .devsim, from where entering
 * the root shows them in /proc and /usr. A rebuild overwrites these files.
 */
#include "root_builder.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "sandbox.h"

namespace fs = std::filesystem;

namespace devsim {
namespace {

bool Write(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // Closing flushes, so a full disk shows in the stream state returned below.
    out.close();
    ::chmod(path.c_str(), mode);
    return static_cast<bool>(out);
}

std::string Quoted(const std::string& key, const std::string& value)
{
    // The value goes in unescaped and must hold no double quote, which the key reader takes as its
    // end.
    return key + "=\"" + value + "\"\n";
}

// The device's key reader, as its start scripts use it: prints the value of
// a key of a key=value file without its quotes.
constexpr const char* kGetKeyValue = R"(#!/bin/sh
[ $# -eq 2 ] || { echo "usage: get_key_value FILE KEY" >&2; exit 1; }
exec sed -n "s/^[[:space:]]*$2[[:space:]]*=[[:space:]]*\"\{0,1\}\([^\"]*\)\"\{0,1\}[[:space:]]*$/\1/p" "$1" | head -n 1
)";

}  // namespace

std::string BuildRoot(const std::string& root, const RootSpec& spec)
{
    LayRootSkeleton(root);
    // An explicit name wins; otherwise the board decides, so an empty unique with junior set gives
    // "kivo_powerpc_nas1_junior".
    const std::string unique =
        !spec.unique.empty() ? spec.unique
                             : (spec.junior ? "kivo_powerpc_nas1_junior" : "kivo_powerpc_nas4");
    const std::string hw = !spec.hwVersion.empty() ? spec.hwVersion
                                                   : (spec.junior ? "NAS1-PPC-j" : "NAS4-PPC");
    std::string defaults = Quoted("unique", unique) + Quoted("maxdisks", spec.junior ? "1" : "4") +
                           Quoted("supportMTU", spec.supportMtu ? "yes" : "no") +
                           Quoted("supportraid", spec.supportRaid ? "yes" : "no");
    std::string version = Quoted("majorversion", std::to_string(spec.major)) +
                          Quoted("minorversion", std::to_string(spec.minor)) +
                          Quoted("buildphase", std::to_string(spec.buildphase)) +
                          Quoted("buildnumber", std::to_string(spec.buildnumber));
    // The firmware's shipped defaults: the SNMP community of the device itself.
    const std::string shipped = defaults + Quoted("snmp_local_community", "wexa");
    // The chain stops at the first failed write, leaving later files as they were. /etc gets the
    // defaults plus eth0_mtu but not the community, which stays in /etc.defaults.
    bool ok = Write(root + "/etc.defaults/kivoinfo.conf", shipped) &&
              Write(root + "/etc.defaults/VERSION", version) &&
              Write(root + "/etc/kivoinfo.conf", defaults + Quoted("eth0_mtu", spec.eth0Mtu)) &&
              Write(root + "/etc/VERSION", version) &&
              Write(root + "/.devsim/proc/sys/kernel/kivo_hw_version", hw + "\n") &&
              Write(root + "/.devsim/usr-upper/bin/get_key_value", kGetKeyValue, 0755);
    if (!ok)
        return "cannot write the device files under " + root;
    std::error_code ec;
    // The folder's presence is itself the setting, so a rebuild without initrd must remove one
    // made earlier.
    if (spec.initrd)
        fs::create_directories(root + "/initrd", ec);
    else
        fs::remove_all(root + "/initrd", ec);
    return {};
}

}  // namespace devsim

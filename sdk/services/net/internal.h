#pragma once

#include <cstring>
#include <functional>
#include <net/if.h>
#include <string>
#include <string_view>
#include <vector>

#include "kivo_cxx/raii.h"
#include "kivo_net.h"
#include "kvlib_lock.h"

namespace kivo::net {

// Readers of the interface files hold the host lock shared; writers exclusive.
inline constexpr unsigned kHostShared = KVLIB_LOCK_HOST | KVLIB_LOCK_SH;
inline constexpr unsigned kHostExclusive = KVLIB_LOCK_HOST | KVLIB_LOCK_EX;
inline constexpr int kLockTimeoutSec = 5;

// A request block naming the interface; the caller has checked its length.
inline struct ifreq NamedIfreq(const char *szIfName)
{
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strncpy(ifr.ifr_name, szIfName, IFNAMSIZ - 1);
    return ifr;
}

UniqueFd InetDgramSocket();

// Interface names end up in paths and in interface files the network script
// reads as shell: only [A-Za-z0-9_.:-], at most 15 characters, never "." or "..".
bool IsSafeIfName(const char *szName);

// "/etc/sysconfig/network-scripts/ifcfg-<name>" and the DHCP client's
// "/etc/dhcpc/dhcpcd-<name>.info".
std::string IfcfgPath(std::string_view name);
std::string DhcpInfoPath(std::string_view name);

// The interface name of a /proc/net/dev line after its two header lines: the
// text before the first ':' without leading blanks; false when there is none.
bool NetDevLineName(std::string_view line, std::string &name);

// One line of /proc/net/route after its header.
struct RouteLine {
    unsigned long destination = 0;
    unsigned long gateway = 0;
    unsigned flags = 0;
    unsigned long mask = 0;
};
// Number of the ten fields after the interface name that were read.
int ParseRouteLine(const char *szLine, RouteLine &out);

// Bonding kernel files.
// The first line of a kernel file: 0, or -1 with 0x0900 (open) or 0x0A00 (read).
int ReadFirstLine(const std::string &path, std::string &line);
std::vector<std::string> SplitSlaveNames(std::string_view line);
// Mode of the first line of bonding/mode; 0 for a mode this system has no use for.
int BondModeOfLine(std::string_view line);
// For a line of /proc/net/bonding/<bond>: false when it is no partner line,
// else true with *pPresent telling whether it names a partner.
bool PartnerLine(std::string_view line, bool *pPresent);

// NetBIOS lookup: runs "/usr/kivo/bin/nmblookup" with the name as its only
// argument and calls onAddress with the address of every output line naming
// it, until onAddress returns false. False when the tool could not be run.
bool NmbLookup(const char *szHost, const std::function<bool(const char *)> &onAddress);
// The address of an nmblookup output line that names host ("<addr> <host><00>"),
// into szAddr (cbAddr bytes); false when the line names something else or the
// word does not fit.
bool NmbLookupLineAddress(std::string_view line, std::string_view host, char *szAddr,
                          size_t cbAddr);

// Bond file writers, shared by the bond operations. *pBackedUp tells whether
// this call left a ".saved" copy of the port's file.
int WriteSlaveFile(const char *szPort, bool bEnslave, const char *szBond, bool bBackup,
                   bool *pBackedUp);
// "/bin/cp -f from to": the exit status, -1 when it could not run.
int CopyFile(const std::string &from, const std::string &to);
// Moves "<file>.saved" of each port back over its file.
void RestoreSaved(const std::vector<std::string> &ports);
// The BOOTPROTO a released port or a new bond keeps: its own when "static" or
// "dhcp" (any case), else "dhcp".
std::string KeptBootProto(const std::string &ifcfg);
// Writes the bond's and its slaves' files for pInfo. 0, or -1 with every port
// file changed by this call restored and the bond's file removed.
int WriteBondFiles(const KIVOLINKAGGRINFO &info);

}  // namespace kivo::net

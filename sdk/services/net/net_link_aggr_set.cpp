/*
 * Brings a bond to the wanted state. Apply compares the request with the live bond and chooses to
 * create, change or dissolve it, or does nothing if they already agree. The network is stopped,
 * the files are rewritten and the network is started again. For a create or dissolve, the "net"
 * plug-ins are called before the stop and after the start.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_net.h"
#include "kivo_plugin.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

namespace {

enum class Kind { Create, Change, Dissolve };

// Sorts a copy, so the record keeps its order and a request for eth1, eth0 equals a live bond of
// eth0, eth1.
std::vector<std::string> SortedSlaves(const KIVOLINKAGGRINFO &info)
{
    std::vector<std::string> s(info.slaves, info.slaves + info.slaveCount);
    std::sort(s.begin(), s.end());
    return s;
}

// The same bond: name, mode and ports. The partner flag and bytes after the
// names are not part of what is configured.
bool SameBond(const KIVOLINKAGGRINFO &a, const KIVOLINKAGGRINFO &b)
{
    return std::strncmp(a.szName, b.szName, sizeof a.szName) == 0 && a.mode == b.mode &&
           a.slaveCount == b.slaveCount && SortedSlaves(a) == SortedSlaves(b);
}

// Zero ports and empty port names pass here. A dissolve needs only the bond's name, since Apply
// fills in the ports.
bool ValidRecord(const KIVOLINKAGGRINFO &w)
{
    if (!w.szName[0] || w.mode < 0 || w.mode > KIVO_NET_BOND_ACTIVE_BACKUP ||
        !kivo::net::IsSafeIfName(w.szName) || w.slaveCount < 0 ||
        w.slaveCount > KIVO_NET_BOND_MAX_SLAVES)
        return false;
    for (int i = 0; i < w.slaveCount; ++i) {
        if (w.slaves[i][0] && !kivo::net::IsSafeIfName(w.slaves[i]))
            return false;
    }
    return true;
}

void RunNetworkScript(const char *szAction, const KIVOLINKAGGRINFO &bond)
{
    // The script gets the action, the bond and then its ports, ended by the null pointer that exec
    // needs.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("/etc/rc.network"));
    argv.push_back(const_cast<char *>(szAction));
    argv.push_back(const_cast<char *>(bond.szName));
    for (int i = 0; i < bond.slaveCount; ++i)
        argv.push_back(const_cast<char *>(bond.slaves[i]));
    argv.push_back(nullptr);
    // The script's own status says nothing about the files written here.
    KVLIBCExecv("/etc/rc.network", argv.data(), 1);
}

// The ports and the bond as the "net" plug-ins see a rename of interfaces:
// ports become the bond on create, the bond becomes its ports on dissolve.
void SetPluginArgs(PLUGIN_COMMON_DATA &plugin, Kind kind, const KIVOLINKAGGRINFO &bond, int result)
{
    std::vector<const char *> ports;
    for (int i = 0; i < bond.slaveCount; ++i)
        ports.push_back(bond.slaves[i]);
    const char *name[] = {bond.szName};
    const bool create = kind == Kind::Create;
    // For a bond0 of eth0 and eth1, a create sends both ports as ORIGIN_IFNAME and bond0 as
    // IFNAME; a dissolve sends them the other way round.
    KIVOPluginSetArgList(&plugin, "ORIGIN_IFNAME", create ? ports.data() : name,
                         create ? bond.slaveCount : 1);
    KIVOPluginSetArgList(&plugin, "IFNAME", create ? name : ports.data(),
                         create ? 1 : bond.slaveCount);
    KIVOPluginSetArgInt(&plugin, "RESULT", result);
}

int Apply(KIVOLINKAGGRINFO &wanted)
{
    KIVOLINKAGGRINFO current;
    if (KIVONetLinkAggrGet(wanted.szName, &current) != 0)
        return -1;
    Kind kind;
    if (wanted.mode == KIVO_NET_BOND_NONE) {
        if (current.mode == KIVO_NET_BOND_NONE)
            return 0;
        kind = Kind::Dissolve;
        // The live ports replace those in the request, so the script, the plug-ins and the file
        // removal work on what is really bonded. The caller's record is changed by this.
        wanted.slaveCount = current.slaveCount;
        std::memcpy(wanted.slaves, current.slaves, sizeof wanted.slaves);
    } else if (current.mode == KIVO_NET_BOND_NONE) {
        kind = Kind::Create;
    } else {
        if (SameBond(wanted, current))
            return 0;
        kind = Kind::Change;
    }

    // A change is the same bond rewritten: no interface is renamed.
    const bool tellPlugins = kind != Kind::Change;
    PLUGIN_COMMON_DATA plugin{};
    if (tellPlugins) {
        KIVOPluginInit("net", "net/ifname_change", &plugin);
        // Nothing has been done yet, so the first phase reports a result of 0.
        SetPluginArgs(plugin, kind, wanted, 0);
        // A plug-in failure is logged but does not stop the change.
        if (KIVOPluginAction(PLUGIN_PHASE_PRE, &plugin) != 0)
            KIVO_LOG_ERR_STATE(LOG_ERR, "Fail to execute net plugin (PRE)");
    }

    // The stop comes before the files change, while they still describe the running setup.
    RunNetworkScript("stop", wanted);
    int ret;
    if (kind == Kind::Dissolve) {
        ret = KIVONetLinkAggrConfDel(&wanted);
    } else {
        // The old bond is taken apart first, so that a port missing from the new one goes back to
        // a plain port.
        if (kind == Kind::Change)
            KIVONetLinkAggrConfDel(&current);
        ret = kivo::net::WriteBondFiles(wanted);
    }
    // Runs even when the files could not be written, since the network was stopped above.
    RunNetworkScript("start", wanted);
    if (tellPlugins) {
        // The arguments are set again because RESULT now carries the real outcome.
        SetPluginArgs(plugin, kind, wanted, ret);
        if (KIVOPluginAction(PLUGIN_PHASE_POST, &plugin) != 0)
            KIVO_LOG_ERR_STATE(LOG_ERR, "Fail to execute net plugin (POST)");
        KIVOPluginExit(&plugin);
    }
    return ret;
}

}  // namespace

extern "C" int KIVONetLinkAggrSet(PKIVOLINKAGGRINFO pWanted)
{
    if (!pWanted || !ValidRecord(*pWanted)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Memory failures become an error code here, because C callers cannot handle an exception.
    try {
        return Apply(*pWanted);
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}

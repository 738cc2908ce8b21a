// The interface files of a bond and its ports. The network script reads them
// at its next start; a failed change puts back the port files it touched.
#include <cstdio>
#include <memory>
#include <strings.h>

#include "internal.h"
#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"

namespace kivo::net {
namespace {

struct HashFree {
    void operator()(KVLIBSZHASH *p) const { KVLIBCSzHashFree(p); }
};
using Hash = std::unique_ptr<KVLIBSZHASH, HashFree>;

// Values are written without added quotes, so one that contains blanks has to bring its own, as
// the option texts below do.
constexpr const char *kIfcfgFormat = "%s=%s\n";

// Option texts of the bond modes, quotes included: the script passes them on whole.
const char *BondingOpts(int mode)
{
    switch (mode) {
    case KIVO_NET_BOND_8023AD:
        return "\"mode=4 use_carrier=0 miimon=100 updelay=100 lacp_rate=fast\"";
    case KIVO_NET_BOND_ALB:
        return "\"mode=balance-alb use_carrier=0 miimon=100 updelay=100\"";
    case KIVO_NET_BOND_ACTIVE_BACKUP:
        return "\"mode=active-backup use_carrier=0 miimon=100 updelay=100 primary=eth0\"";
    default:
        return nullptr;
    }
}

bool Set(Hash &h, const char *key, const char *value)
{
    // KVLIBCSzHashSetValue takes the address of the pointer and may change it, so ownership is
    // given up for the call and the pointer that comes back is owned again, also after a failure.
    PKVLIBSZHASH raw = h.release();
    const int r = KVLIBCSzHashSetValue(&raw, key, value);
    h.reset(raw);
    return r >= 0;
}

bool SetAll(Hash &h, std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    for (const auto &[k, v] : pairs) {
        if (!Set(h, k, v))
            return false;
    }
    return true;
}

bool Drop(Hash &h, std::initializer_list<const char *> keys)
{
    for (const char *k : keys) {
        if (!Set(h, k, ""))
            return false;
    }
    return true;
}

bool NewHashes(Hash &set, Hash &drop)
{
    set.reset(KVLIBCSzHashAlloc(1024));
    drop.reset(KVLIBCSzHashAlloc(1024));
    if (set && drop)
        return true;
    KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
    return false;
}

std::string Saved(const std::string &file)
{
    return file + ".saved";
}

}  // namespace

int CopyFile(const std::string &from, const std::string &to)
{
    return KVLIBCExec("/bin/cp", "-f", from.c_str(), to.c_str(), nullptr);
}

void RestoreSaved(const std::vector<std::string> &ports)
{
    // The rename replaces the changed file in one step and uses up the copy. Where no copy exists
    // the rename fails and the port's file stays as it is.
    for (const std::string &port : ports) {
        const std::string file = IfcfgPath(port);
        std::rename(Saved(file).c_str(), file.c_str());
    }
}

std::string KeptBootProto(const std::string &ifcfg)
{
    // An enslaved port has BOOTPROTO=none from WriteSlaveFile, which is neither accepted word, so
    // on release it becomes dhcp. An accepted value is returned in its own spelling: DHCP stays
    // DHCP.
    char value[16] = {};
    if (KVLIBCFileGetKeyValue(ifcfg.c_str(), "BOOTPROTO", value, sizeof value, 0) > 0 &&
        (strcasecmp(value, "static") == 0 || strcasecmp(value, "dhcp") == 0))
        return value;
    return "dhcp";
}

int WriteSlaveFile(const char *szPort, bool bEnslave, const char *szBond, bool bBackup,
                   bool *pBackedUp)
{
    *pBackedUp = false;
    Hash set, drop;
    if (!NewHashes(set, drop))
        return -1;
    const std::string file = IfcfgPath(szPort);
    bool ok = Set(set, "DEVICE", szPort);
    if (bEnslave) {
        ok = ok && SetAll(set, {{"BOOTPROTO", "none"}, {"USERCTL", "no"}, {"MASTER", szBond},
                                {"SLAVE", "yes"}}) &&
             Drop(drop, {"IPADDR", "NETMASK", "NETWORK", "BROADCAST"});
    } else {
        ok = ok && Set(set, "BOOTPROTO", KeptBootProto(file).c_str()) &&
             Drop(drop, {"USERCTL", "BONDING_OPTS", "MASTER", "SLAVE"});
    }
    if (!ok) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The copy has to precede the write, or it would hold the new settings. The flag is set ahead
    // of the write's result, so the caller can put the file back even when that write fails.
    if (bBackup)
        *pBackedUp = CopyFile(file, Saved(file)) == 0;
    return KVLIBCFileSetKeys(file.c_str(), set.get(), drop.get(), kIfcfgFormat) < 0 ? -1 : 0;
}

int WriteBondFiles(const KIVOLINKAGGRINFO &info)
{
    const char *opts = BondingOpts(info.mode);
    if (!info.szName[0] || info.slaveCount < 2 || info.slaveCount > KIVO_NET_BOND_MAX_SLAVES ||
        !opts) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Empty names are refused before a file is touched, so these returns need no undo.
    for (int i = 0; i < info.slaveCount; ++i) {
        if (!info.slaves[i][0]) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
    }
    const std::string bondFile = IfcfgPath(info.szName);
    std::vector<std::string> backedUp;
    auto fail = [&] {
        RestoreSaved(backedUp);
        std::remove(bondFile.c_str());
        return -1;
    };
    Hash set, drop;
    if (!NewHashes(set, drop))
        return fail();
    // The bond takes over the address settings of its first port.
    CopyFile(IfcfgPath(info.slaves[0]), bondFile);
    // The temporary string behind c_str() lives until the end of the whole condition, past the
    // SetAll call that reads it. MASTER and SLAVE are dropped because the copied file may belong
    // to a port already in a bond.
    if (!SetAll(set, {{"BOOTPROTO", KeptBootProto(bondFile).c_str()},
                      {"DEVICE", info.szName},
                      {"ONBOOT", "yes"},
                      {"USERCTL", "no"},
                      {"BONDING_OPTS", opts}}) ||
        !Drop(drop, {"MASTER", "SLAVE"})) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return fail();
    }
    if (KVLIBCFileSetKeys(bondFile.c_str(), set.get(), drop.get(), kIfcfgFormat) < 0)
        return fail();
    // The ports are rewritten after the copy above, because enslaving the first one removes the
    // address keys the bond takes over.
    for (int i = 0; i < info.slaveCount; ++i) {
        bool saved = false;
        const int r = WriteSlaveFile(info.slaves[i], true, info.szName, true, &saved);
        // Recorded before the result is tested, so a port whose write failed is restored as well.
        if (saved)
            backedUp.emplace_back(info.slaves[i]);
        if (r != 0)
            return fail();
    }
    // The copies are the way back until the last port is written, so they are deleted here and not
    // inside the loop.
    for (const std::string &port : backedUp)
        std::remove(Saved(IfcfgPath(port)).c_str());
    return 0;
}

}  // namespace kivo::net

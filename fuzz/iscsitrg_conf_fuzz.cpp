// The iSCSI split on any old file: every target it writes comes with its
// LUN, access-list entry and mapping; the old file is kept byte for byte,
// renamed to its .bak only when every section was converted.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "fuzz/driver/setup.h"
#include "kivo_iscsi.h"
#include "kvlib_file.h"
#include "kvlib_szlist.h"
#include "steps/config_steps.h"

namespace {

bool HasSection(const char* file, const std::string& name)
{
    char value[8];
    for (const char* key : {"tid", "lid", "authority"})
        if (KVLIBCFileGetSectionValue(file, name.c_str(), key, value, sizeof value) == 0)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    if (in.find('\0') != std::string::npos)
        return 0;
    for (const char* f : {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL, "/etc/iscsitrg.conf.bak"})
        fuzz::Remove(f);
    fuzz::MakeDirs("/usr/kivo/etc");
    fuzz::Write("/etc/kivoinfo.conf", "max_iscsitrgs=\"8\"\n");
    fuzz::Write("/etc/iscsitrg.conf", in);
    const int ret = UpdateMigrateISCSIConf();
    if (ret == 0) {
        // Every section went and the old file is its .bak, or one failed and
        // the old file stays for a conversion by hand.
        const bool moved = access("/etc/iscsitrg.conf", F_OK) != 0 && fuzz::Read("/etc/iscsitrg.conf.bak") == in;
        if (!moved && fuzz::Read("/etc/iscsitrg.conf") != in)
            std::abort();
    } else if (fuzz::Read("/etc/iscsitrg.conf") != in) {
        std::abort();
    }
    PKVLIBSZLIST targets = KVLIBCSzListAlloc(512);
    if (!targets)
        return 0;
    if (KVLIBCFileEnumSection(SZF_ISCSI_TARGET, &targets) >= 0) {
        for (int i = 0; i < targets->nItem; ++i) {
            const std::string t = KVLIBCSzListGet(targets, i) + 7;  // "iSCSI_T"
            if (!HasSection(SZF_ISCSI_LUN, "iSCSI_L" + t) ||
                !HasSection(SZF_ISCSI_ACL, "iSCSI_ACL_T" + t + "_" SZ_ISCSI_DEFAULT_ACL) ||
                !HasSection(SZF_ISCSI_MAPPING, "iSCSI_MAP_T" + t + "_L" + t))
                std::abort();
        }
    }
    KVLIBCSzListFree(targets);
    return 0;
}

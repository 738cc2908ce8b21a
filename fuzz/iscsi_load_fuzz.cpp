// The iSCSI loader on damaged files: the input is cut into the target, LUN
// and mapping files at its 0x01 bytes; every load either fails and leaves
// nothing behind, or links only records it loaded.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/driver/setup.h"
#include "kivo_iscsi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    const char* files[] = {SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING};
    size_t from = 0;
    for (const char* f : files) {
        const size_t cut = in.find('\x01', from);
        fuzz::Write(f, in.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
        from = cut == std::string::npos ? in.size() : cut + 1;
    }
    for (int flags : {0x7000, 0x7200, 0x7400, 0x1004, 0x2080, 0x4061}) {
        KIVOISCSIFILTER f = {};
        const int lids[] = {1, 2};
        f.flags = flags;
        f.szTargetName = "t";
        f.pLids = lids;
        f.nLids = 2;
        f.lid = 1;
        f.lun = 0;
        f.tid = 1;
        KIVOISCSICONF conf = {};
        if (KIVOISCSIConfGet(&f, &conf) != 0) {
            if (conf.nTarget || conf.nLun || conf.nMapping)
                abort();
            continue;
        }
        int n = 0;
        for (KIVOISCSILIST* l = conf.mappings.next; l != &conf.mappings; l = l->next)
            ++n;
        if (n != conf.nMapping)
            abort();
        KIVOISCSIConfFree(&conf);
    }
    KIVOISCSITargetNameExists("t");
    return 0;
}

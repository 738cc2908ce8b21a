/*
 * Stores a LUN as a section named after its lid, lid 3 as iSCSI_L3, or updates that section when
 * it exists.
 */
#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::iscsi;

extern "C" int KIVOISCSIConfLunAdd(const KIVOISCSILUN *p)
{
    // A line end in either text would start a new line inside the section.
    if (!p || !PlainText(p->name, sizeof p->name) || !PlainText(p->rootpath, sizeof p->rootpath)) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        auto yes = [](int v) { return std::string(v ? "yes" : "no"); };
        // bkp_obj is a digit and the other switches are words, because the loader reads the first
        // with Num and the others with Yes.
        const Values v = {{"lid", std::to_string(p->lid)},
                          {"name", p->name},
                          {"rootpath", p->rootpath},
                          {"bytes", std::to_string(p->bytes)},
                          {"pre_alloc", yes(p->pre_alloc)},
                          {"bkp_obj", p->bkp_obj ? "1" : "0"},
                          {"vaai_support", yes(p->vaai_support)}};
        return SectionWrite(kLuns, "iSCSI_L" + std::to_string(p->lid), v);
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}

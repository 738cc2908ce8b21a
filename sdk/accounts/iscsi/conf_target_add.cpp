/*
 * Writes a target record into the section named after its tid, tid 1 as iSCSI_T1, creating or
 * updating it. The texts are checked first, then the record is turned into the keys that
 * KIVOISCSIITargetCreate reads back.
 */
#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::iscsi;

extern "C" int KIVOISCSIConfTargetAdd(const KIVOISCSITARGET *p)
{
    // Each text must fit its own array with the terminator and hold no control characters, since a
    // line end would split the value over two lines.
    if (!p || !PlainText(p->name, sizeof p->name) || !PlainText(p->iqn, sizeof p->iqn) ||
        !PlainText(p->username, sizeof p->username) || !PlainText(p->password, sizeof p->password) ||
        !PlainText(p->mutual_username, sizeof p->mutual_username) ||
        !PlainText(p->mutual_password, sizeof p->mutual_password)) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        auto yes = [](int v) { return std::string(v ? "yes" : "no"); };
        // One auth value becomes two words: none is no and no, CHAP is yes and no, mutual CHAP is
        // yes and yes. The loader looks at mutual only when authen is not "no".
        const char *authen = "", *mutual = "";
        if (p->auth == KIVO_ISCSI_AUTH_NONE)
            authen = mutual = "no";
        else if (p->auth == KIVO_ISCSI_AUTH_CHAP)
            authen = "yes", mutual = "no";
        else if (p->auth == KIVO_ISCSI_AUTH_MUTUAL_CHAP)
            authen = mutual = "yes";
        // The loader refuses a target that lacks one of the first fourteen keys, so they are set
        // here even when the text is empty.
        const Values v = {{"tid", std::to_string(p->tid)},
                          {"name", p->name},
                          {"iqn", p->iqn},
                          {"enabled", yes(p->enabled)},
                          {"authen", authen},
                          {"username", p->username},
                          {"password", p->password},
                          {"mutual", mutual},
                          {"mutual_username", p->mutual_username},
                          {"mutual_password", p->mutual_password},
                          {"hdr_chksum", yes(p->hdr_chksum)},
                          {"data_chksum", yes(p->data_chksum)},
                          {"send_seg_bytes", std::to_string(p->send_seg_bytes)},
                          {"recv_seg_bytes", std::to_string(p->recv_seg_bytes)},
                          {"max_sessions", std::to_string(p->max_sessions)},
                          {"bkp_obj", p->bkp_obj ? "1" : "0"}};
        return SectionWrite(kTargets, "iSCSI_T" + std::to_string(p->tid), v);
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}

/*
 * Adds, renames or deletes a member of the "smmsp" group. It reads the current members, edits a
 * copy and writes the whole list back through KIVOGroupSet.
 */
#include <string>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

extern "C" int KIVOSmmspGroupSet(const char* szOldMember, const char* szNewMember, int op)
{
    // An add needs the new name, a delete the old one and a rename both; other op values are
    // refused.
    const bool ok = (op == KIVO_SMMSP_ADD && szNewMember) || (op == KIVO_SMMSP_RENAME && szOldMember && szNewMember) ||
                    (op == KIVO_SMMSP_DELETE && szOldMember);
    if (!ok) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> list(KVLIBCSzListAlloc(512));
    if (!list)
        return -1;
    if (KIVOGroupListMember("smmsp", list.addr()) != 0 && KVLIBCErrGet() != ERR_GROUP_NOT_FOUND) {
        KIVO_LOG(LOG_ERR, "KIVOGroupListMember [%s] failed. kivoerr=0x%04X", "smmsp", KVLIBCErrGet());
        return -1;
    }
    std::vector<std::string> members;
    for (int i = 0; i < list.get()->nItem; ++i)
        members.emplace_back(KVLIBCSzListGet(list.get(), i));
    if (szOldMember) {
        // Walking from the end keeps the indexes still to be visited valid after an erase. The
        // loop does not stop at the first match, so duplicates that differ only in case are
        // handled too.
        for (size_t i = members.size(); i-- > 0;) {
            if (KVLIBCUnicodeUTF8StrCaseCmp(members[i].c_str(), szOldMember) != 0)
                continue;
            if (op == KIVO_SMMSP_RENAME)
                members[i] = szNewMember;
            else
                members.erase(members.begin() + static_cast<long>(i));
        }
    }
    if (op == KIVO_SMMSP_ADD)
        members.emplace_back(szNewMember);
    // The pointers lead into the strings of members, so they are taken after the last edit, which
    // could move them. The null entry ends the array.
    std::vector<char*> ptrs;
    for (std::string& m : members)
        ptrs.push_back(m.data());
    ptrs.push_back(nullptr);
    PKIVOGROUP g = nullptr;
    // gid -1: the group keeps the id it has.
    if (KIVOGroupAlloc2(&g, "smmsp", -1, ptrs.data()) != 0)
        return -1;
    // Passing the group's own name as the old name makes this a change in place, for which the
    // group must already exist.
    const int r = KIVOGroupSet("smmsp", g);
    if (r != 0)
        KIVO_LOG(LOG_ERR, "KIVOGroupSet [%s] failed. kivoerr=0x%04X", "smmsp", KVLIBCErrGet());
    KIVOGroupFree(g);
    return r;
}

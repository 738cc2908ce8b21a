/*
 * Renders a share as the text of its smb.conf section. AppendShare works from the fields and adds
 * to the end of the caller's string, cutting it back to its earlier length on failure, so a walk
 * over many shares keeps the sections already built. AppendShareSection unpacks the stored form
 * first and passes the record on. GeneralSectionDump builds the section in memory before it
 * touches the stream, so a section that cannot be built writes nothing.
 */
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"

using namespace kivo::share;

namespace kivo::share {

bool AppendShare(std::string &out, const KIVOSHARE *p)
{
    using namespace std::string_view_literals;
    char guest[32], writeable[32];
    const auto put = [&out](std::initializer_list<std::string_view> parts) {
        for (std::string_view v : parts)
            out.append(v);
    };
    // head ends in "nobody,"; an empty list closes with the second nobody alone.
    const auto list = [&put](std::string_view head, std::string_view items) {
        // With the head "nobody," the items "bob" give "nobody,bob,nobody", and no items give
        // "nobody,nobody", never an empty item between two commas.
        if (items.empty())
            put({head, "nobody\n"sv});
        else
            put({head, items, ",nobody\n"sv});
    };
    const auto flag = [&out](bool on, std::string_view yes, std::string_view no) { out.append(on ? yes : no); };
    const size_t start = out.size();
    const unsigned int st = p->statusFlags;
    // Both lists must be non-null, since string_view measures them up to the NUL. KIVOShareAlloc
    // meets this by pointing an empty list at a NUL byte.
    const std::string_view ro(p->szROList), rw(p->szRWList);
    put({"["sv, p->szName, "]\n"sv});
    if (st & KIVO_SHARE_STATUS_FORBIDDEN) {
        // A forbidden share keeps its real deny list under its own key, because "invalid users" is
        // taken over by @users. ShareAllocFromSection looks for "forbidden" first to get the list
        // back.
        list("\tforbidden=nobody,"sv, p->szDenyList);
        out.append("\tinvalid users=nobody,@users,nobody\n"sv);
    } else {
        list("\tinvalid users=nobody,"sv, p->szDenyList);
    }
    // The merged list is made in place at the end of the text, where its
    // line goes; RemoveSameUsers only ever shortens it.
    out.append("\tvalid users=nobody,"sv);
    // An offset and not a pointer, as the next append may move the string's buffer.
    const size_t at = out.size();
    // The comma goes in only between two non-empty lists: "a,b" and "b,c" become "a,b,b,c", from
    // which RemoveSameUsers leaves a, b and c once each, in its own order.
    put({ro, !ro.empty() && !rw.empty() ? ","sv : ""sv, rw});
    if (RemoveSameUsers(out.data() + at) < 0) {
        KIVO_LOG(LOG_ERR, "RemoveSameUsers() failed! kivoerr=0x%04X, szUserList=[%s]", KVLIBCErrGet(), out.c_str() + at);
        out.resize(start);
        return false;
    }
    // The string still has its old length after the in-place edit, so it is cut at the NUL that
    // RemoveSameUsers wrote: "a,b,b,c" goes from 7 characters to 5.
    out.resize(at + std::char_traits<char>::length(out.c_str() + at));
    out.append(out.size() > at ? ",nobody\n"sv : "nobody\n"sv);
    if (ShareFTypeSetToConf(p->fType, guest, writeable, sizeof guest, sizeof writeable) != 0) {
        KIVO_LOG(LOG_ERR, "ShareFTypeSetToConf() failed! kivoerror=0x%04X, session[%s], fType=%d", KVLIBCErrGet(),
                 p->szName, p->fType);
        out.resize(start);
        return false;
    }
    put({"\tcomment=\""sv, p->szComment, "\"\n\tpath="sv, p->szPath, "\n\tguest ok="sv, guest, "\n"sv});
    // Locked needs both low bits: 0x3 is locked, 0x2 alone is not.
    const bool encrypted = st & KIVO_SHARE_STATUS_ENCRYPTED, locked = (st & 0x3) == 0x3;
    // A locked share is written as browseable=no whatever its field says. The field survives in
    // the encryption word instead: status 0x3 with browseable 1 gives "show", which
    // ShareAllocFromSection turns back into the same pair.
    flag(!locked && p->browseable, "\tbrowseable=yes\n"sv, "\tbrowseable=no\n"sv);
    if (encrypted) {
        const std::string_view enc = locked ? (p->browseable ? "show"sv : "no"sv) : (p->browseable ? "yes"sv : "hide"sv);
        put({"\tencryption="sv, enc, "\n"sv});
        if (st & KIVO_SHARE_STATUS_AUTO_DECRYPT)
            out.append("\tautodecrypt=yes\n"sv);
        flag(p->lenEncKey == 16, "\tlenEncKey=16\n"sv, "\tlenEncKey=32\n"sv);
    }
    flag(st & KIVO_SHARE_STATUS_FILE_INDEX, "\tfileindex=yes\n"sv, "\tfileindex=no\n"sv);
    flag(st & KIVO_SHARE_STATUS_MEDIA, "\tmediaindex=yes\n"sv, "\tmediaindex=no\n"sv);
    flag(st & KIVO_SHARE_STATUS_ACL, "\tedit kivoacl=yes\n"sv, "\tedit kivoacl=no\n"sv);
    flag(st & KIVO_SHARE_STATUS_RECYCLE, "\tenable recycle bin=yes\n"sv, "\tenable recycle bin=no\n"sv);
    flag(st & KIVO_SHARE_STATUS_RECYCLE_ADMIN, "\trecycle bin admin only=yes\n"sv, "\trecycle bin admin only=no\n"sv);
    flag(st & KIVO_SHARE_STATUS_HIDE_UNREADABLE, "\thide unreadable=yes\n"sv, "\thide unreadable=no\n"sv);
    flag(p->ftpFlags & KIVO_SHARE_FTP_NO_LIST, "\tftp disable list=yes\n"sv, "\tftp disable list=no\n"sv);
    flag(p->ftpFlags & KIVO_SHARE_FTP_NO_MODIFY, "\tftp disable modify=yes\n"sv, "\tftp disable modify=no\n"sv);
    flag(p->ftpFlags & KIVO_SHARE_FTP_NO_DOWNLOAD, "\tftp disable download=yes\n"sv,
         "\tftp disable download=no\n"sv);
    // These two lines take the separate lists, not the merged one. The views point into the
    // record, so the growth of `out` does not disturb them.
    list("\tread list=nobody,"sv, ro);
    list("\twrite list=nobody,"sv, rw);
    put({"\twriteable="sv, writeable, "\n"sv});
    return true;
}

bool AppendShareSection(std::string &out, const KIVOSHAREPACK *pPack, int cb, Share &record)
{
    if (KIVOShareDBUnPack(pPack, cb, record.addr()) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOShareDBUnPack() failed!! kivoerr=0x%04X", KVLIBCErrGet());
        return false;
    }
    return AppendShare(out, record.get());
}

}  // namespace kivo::share

extern "C" int GeneralSectionDump(FILE *fp, const KIVOSHAREPACK *pPack, int cb)
{
    if (!fp || !pPack) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Building the string can throw, and an exception must not cross into a C caller.
    return NoThrow([&] {
        std::string out;
        Share record;
        if (!AppendShareSection(out, pPack, cb, record))
            return -1;
        return WriteText(fp, out) ? 0 : -1;
    });
}

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"

using namespace kivo::share;

namespace kivo::share {

bool DumpShare(FILE *fp, const KIVOSHARE *p)
{
    std::string valid;
    const std::string ro(p->szROList), rw(p->szRWList);
    valid = !ro.empty() && !rw.empty() ? ro + "," + rw : !ro.empty() ? ro : rw;
    if (RemoveSameUsers(valid.data()) < 0) {
        KIVO_LOG(LOG_ERR, "RemoveSameUsers() failed! kivoerr=0x%04X, szUserList=[%s]", KVLIBCErrGet(),
                 valid.c_str());
        return false;
    }
    valid.resize(std::char_traits<char>::length(valid.c_str()));
    char guest[32], writeable[32];
    if (ShareFTypeSetToConf(p->fType, guest, writeable, sizeof guest, sizeof writeable) != 0) {
        KIVO_LOG(LOG_ERR, "ShareFTypeSetToConf() failed! kivoerror=0x%04X, session[%s], fType=%d", KVLIBCErrGet(),
                 p->szName, p->fType);
        return false;
    }
    // One buffer for the section, filled piece by piece.
    std::string out;
    out.reserve(1024);
    auto put = [&out](std::initializer_list<std::string_view> parts) {
        for (std::string_view v : parts)
            out.append(v);
    };
    auto list = [&put](const char *head, std::string_view items) {
        put({head, "nobody,", items, items.empty() ? "" : ",", "nobody\n"});
    };
    auto flag = [&put](const char *head, bool on) { put({head, on ? "yes\n" : "no\n"}); };
    const unsigned int st = p->statusFlags;
    put({"[", p->szName, "]\n"});
    if (st & KIVO_SHARE_STATUS_FORBIDDEN) {
        list("\tforbidden=", p->szDenyList);
        put({"\tinvalid users=nobody,@users,nobody\n"});
    } else {
        list("\tinvalid users=", p->szDenyList);
    }
    list("\tvalid users=", valid);
    put({"\tcomment=\"", p->szComment, "\"\n\tpath=", p->szPath, "\n\tguest ok=", guest, "\n"});
    const bool encrypted = st & KIVO_SHARE_STATUS_ENCRYPTED, locked = (st & 0x3) == 0x3;
    if (locked)
        put({"\tbrowseable=no\n"});
    else
        flag("\tbrowseable=", p->browseable);
    if (encrypted) {
        const char *enc = locked ? (p->browseable ? "show" : "no") : (p->browseable ? "yes" : "hide");
        put({"\tencryption=", enc, "\n"});
        if (st & KIVO_SHARE_STATUS_AUTO_DECRYPT)
            put({"\tautodecrypt=yes\n"});
        put({p->lenEncKey == 16 ? "\tlenEncKey=16\n" : "\tlenEncKey=32\n"});
    }
    flag("\tfileindex=", st & KIVO_SHARE_STATUS_FILE_INDEX);
    flag("\tmediaindex=", st & KIVO_SHARE_STATUS_MEDIA);
    flag("\tedit kivoacl=", st & KIVO_SHARE_STATUS_ACL);
    flag("\tenable recycle bin=", st & KIVO_SHARE_STATUS_RECYCLE);
    flag("\trecycle bin admin only=", st & KIVO_SHARE_STATUS_RECYCLE_ADMIN);
    flag("\thide unreadable=", st & KIVO_SHARE_STATUS_HIDE_UNREADABLE);
    flag("\tftp disable list=", p->ftpFlags & KIVO_SHARE_FTP_NO_LIST);
    flag("\tftp disable modify=", p->ftpFlags & KIVO_SHARE_FTP_NO_MODIFY);
    flag("\tftp disable download=", p->ftpFlags & KIVO_SHARE_FTP_NO_DOWNLOAD);
    list("\tread list=", p->szROList);
    list("\twrite list=", p->szRWList);
    put({"\twriteable=", writeable, "\n"});
    if (std::fwrite(out.data(), 1, out.size(), fp) != out.size()) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return false;
    }
    return true;
}

}  // namespace kivo::share

extern "C" int GeneralSectionDump(FILE *fp, const KIVOSHAREPACK *pPack, int cb)
{
    if (!fp || !pPack) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return NoThrow(-1, [&] {
        Share share;
        if (KIVOShareDBUnPack(pPack, cb, share.addr()) != 0) {
            KIVO_LOG(LOG_ERR, "KIVOShareDBUnPack() failed!! kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
        return DumpShare(fp, share.get()) ? 0 : -1;
    });
}

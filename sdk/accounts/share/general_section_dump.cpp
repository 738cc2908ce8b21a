#include <cstdio>
#include <string>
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
    auto list = [](const char *s) { return std::string(s) + (*s ? "," : ""); };
    auto yesNo = [](bool b) { return b ? "yes" : "no"; };
    const unsigned int st = p->statusFlags;
    std::string out = "[" + std::string(p->szName) + "]\n";
    if (st & KIVO_SHARE_STATUS_FORBIDDEN) {
        out += "\tforbidden=nobody," + list(p->szDenyList) + "nobody\n";
        out += "\tinvalid users=nobody,@users,nobody\n";
    } else {
        out += "\tinvalid users=nobody," + list(p->szDenyList) + "nobody\n";
    }
    out += "\tvalid users=nobody," + list(valid.c_str()) + "nobody\n";
    out += "\tcomment=\"" + std::string(p->szComment) + "\"\n";
    out += "\tpath=" + std::string(p->szPath) + "\n";
    out += "\tguest ok=" + std::string(guest) + "\n";
    const bool encrypted = st & KIVO_SHARE_STATUS_ENCRYPTED, locked = (st & 0x3) == 0x3;
    if (locked)
        out += "\tbrowseable=no\n";
    else
        out += std::string("\tbrowseable=") + yesNo(p->browseable) + "\n";
    if (encrypted) {
        const char *enc = locked ? (p->browseable ? "show" : "no") : (p->browseable ? "yes" : "hide");
        out += std::string("\tencryption=") + enc + "\n";
        if (st & KIVO_SHARE_STATUS_AUTO_DECRYPT)
            out += "\tautodecrypt=yes\n";
        out += p->lenEncKey == 16 ? "\tlenEncKey=16\n" : "\tlenEncKey=32\n";
    }
    out += std::string("\tfileindex=") + yesNo(st & KIVO_SHARE_STATUS_FILE_INDEX) + "\n";
    out += std::string("\tmediaindex=") + yesNo(st & KIVO_SHARE_STATUS_MEDIA) + "\n";
    out += std::string("\tedit kivoacl=") + yesNo(st & KIVO_SHARE_STATUS_ACL) + "\n";
    out += std::string("\tenable recycle bin=") + yesNo(st & KIVO_SHARE_STATUS_RECYCLE) + "\n";
    out += std::string("\trecycle bin admin only=") + yesNo(st & KIVO_SHARE_STATUS_RECYCLE_ADMIN) + "\n";
    out += std::string("\thide unreadable=") + yesNo(st & KIVO_SHARE_STATUS_HIDE_UNREADABLE) + "\n";
    out += std::string("\tftp disable list=") + yesNo(p->ftpFlags & KIVO_SHARE_FTP_NO_LIST) + "\n";
    out += std::string("\tftp disable modify=") + yesNo(p->ftpFlags & KIVO_SHARE_FTP_NO_MODIFY) + "\n";
    out += std::string("\tftp disable download=") + yesNo(p->ftpFlags & KIVO_SHARE_FTP_NO_DOWNLOAD) + "\n";
    out += "\tread list=nobody," + list(p->szROList) + "nobody\n";
    out += "\twrite list=nobody," + list(p->szRWList) + "nobody\n";
    out += "\twriteable=" + std::string(writeable) + "\n";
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

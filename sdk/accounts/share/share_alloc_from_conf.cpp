/*
 * Builds a share record from the keys and values of one smb.conf section. SectionListFilter opens
 * the user and group caches and reduces the deny, write and read lists to names they know.
 * ShareAllocFromSection derives the guest type, flags and encryption state, then hands borrowed
 * strings to KIVOShareAlloc, which checks and copies them. ShareAllocFromConf uses a filter of its
 * own for one section; a caller with many passes the same filter each time, so the caches are
 * opened once.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_group.h"
#include "kivo_user.h"

using namespace kivo::share;

namespace {

const char *Value(PKVLIBSZHASH pSection, const char *szKey)
{
    return KVLIBCSzHashGetValue(pSection, szKey);
}

// A missing key matches nothing, and case counts: "Yes" is not "yes".
bool Is(PKVLIBSZHASH pSection, const char *szKey, const char *szWant)
{
    const char *v = Value(pSection, szKey);
    return v && std::strcmp(v, szWant) == 0;
}

// The list as read, less "nobody": what stands when the filter fails, so that
// a failure never widens access (an empty deny list would let everyone in).
std::string AsRead(const char *szList)
{
    std::string out;
    for (std::string_view item : ListItems(szList ? szList : "")) {
        // AppendShare pads its lists with this name, so "nobody,bob,@users,nobody" comes back as
        // "bob,@users".
        if (SameName(item, "nobody"))
            continue;
        if (!out.empty())
            out += ',';
        out += item;
    }
    return out;
}

// Whole items only: "@users2" is another group.
bool NamesAllUsers(const std::string &list)
{
    for (std::string_view item : ListItems(list))
        if (SameName(item, "@users"))
            return true;
    return false;
}

}  // namespace

namespace kivo::share {

SectionListFilter::~SectionListFilter()
{
    // Either pointer can be null here, as Open may have failed or never run.
    if (group_)
        KIVOGroupDBClose(group_);
    if (user_)
        KIVOUserDBClose(user_);
}

bool SectionListFilter::Open()
{
    if (user_ && group_)
        return true;
    // If the group cache fails to open, the user cache stays open, and the next call tries only
    // the group cache again.
    if (!user_ && !(user_ = KIVOUserDBOpen())) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return false;
    }
    if (!(group_ = KIVOGroupDBOpen())) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return false;
    }
    facts_ = kivo::user::ValidUserFactsGet(group_, user_);
    return true;
}

std::string SectionListFilter::Filter(const char *szList, int index)
{
    if (!szList || !*szList)
        return {};
    // ValidUserList gets a writable copy, so szList is still as read if AsRead has to fall back on
    // it.
    std::string in(szList);
    char *out = nullptr;
    size_t cb = 0;
    if (kivo::user::ValidUserList(in.data(), &out, &cb, group_, user_, facts_) == 0) {
        std::string kept(out ? out : "");
        std::free(out);
        return kept;
    }
    std::free(out);
    KIVO_LOG(LOG_NOTICE, "KIVOUserGetValidUserList2 error. sz[%d]=[%s]", index, in.c_str());
    return AsRead(szList);
}

}  // namespace kivo::share

extern "C" PKIVOSHARE ShareAllocFromConf(const char *szName, PKVLIBSZHASH pSection)
{
    SectionListFilter filter;
    return ShareAllocFromSection(szName, pSection, filter);
}

PKIVOSHARE kivo::share::ShareAllocFromSection(const char *szName, PKVLIBSZHASH pSection, SectionListFilter &filter)
{
    if (!szName || !pSection || pSection->nItems <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    return NoThrow<PKIVOSHARE>([&]() -> PKIVOSHARE {
        if (!filter.Open())
            return nullptr;
        // "forbidden" comes first because a forbidden share's "invalid users" line holds @users in
        // place of its real deny list.
        const char *deny = Value(pSection, "forbidden") ? Value(pSection, "forbidden") : Value(pSection, "invalid users");
        // The order deny, write, read must match kTypes and the indexes used for `f` below.
        const std::string lists[3] = {filter.Filter(deny, 0), filter.Filter(Value(pSection, "write list"), 1),
                                      filter.Filter(Value(pSection, "read list"), 2)};
        static const int kTypes[3] = {KIVO_SHARE_GUEST_NONE, KIVO_SHARE_GUEST_RW, KIVO_SHARE_GUEST_READ};
        KIVOSHARE f = {};
        // @users in a list decides the guest type, the deny list being tested before the write
        // list and that before the read list. The first nonzero type ends the loop, and the guest
        // keys count only if the type is still 0.
        for (int i = 0; i < 3 && !f.fType; ++i)
            if (NamesAllUsers(lists[i]))
                f.fType = kTypes[i];
        if (!f.fType) {
            const char *guest = Value(pSection, "guest ok"), *write = Value(pSection, "writeable");
            f.fType = ShareFTypeGetFromConf(guest, write);
            if (f.fType < 0) {
                KIVO_LOG(LOG_ERR, "errno=%d unknown error!! guest ok = %s, writeable = %s", KVLIBCErrGet(),
                         guest ? guest : "NULL", write ? write : "NULL");
                // KIVOShareAlloc refuses a negative type, so without this fallback the share would
                // not load.
                f.fType = KIVO_SHARE_GUEST_READ;
            }
        }
        // Only an exact "no" hides the share; a missing key leaves it browseable.
        f.browseable = Is(pSection, "browseable", "no") ? 0 : 1;
        f.statusFlags = KIVOShareNameFlagsGet(szName);
        f.lenEncKey = 32;
        const char *enc = Value(pSection, "encryption");
        // A share whose name marks it as a service ignores the encryption keys.
        if (!(f.statusFlags & KIVO_SHARE_STATUS_SERVICE) && enc) {
            const struct {
                const char *value;
                unsigned int flags;
                int browseable;
            } kEncryption[] = {{"yes", 0x2, 1}, {"hide", 0x2, 0}, {"show", 0x3, 1}, {"no", 0x3, 0}};
            // The inverse of what AppendShare writes. A locked share always has browseable=no in
            // the file, so the word must override that key: "show" gives flags 0x3 and browseable
            // 1. An unknown word changes nothing.
            for (const auto &e : kEncryption)
                if (std::strcmp(enc, e.value) == 0) {
                    f.statusFlags |= e.flags;
                    f.browseable = e.browseable;
                }
            if (Is(pSection, "autodecrypt", "yes"))
                f.statusFlags |= KIVO_SHARE_STATUS_AUTO_DECRYPT;
            if (Is(pSection, "lenEncKey", "16"))
                f.lenEncKey = 16;
        }
        const struct {
            const char *key;
            unsigned int bit;
        } kBits[] = {{"fileindex", KIVO_SHARE_STATUS_FILE_INDEX},
                     {"mediaindex", KIVO_SHARE_STATUS_MEDIA},
                     {"edit kivoacl", KIVO_SHARE_STATUS_ACL},
                     {"enable recycle bin", KIVO_SHARE_STATUS_RECYCLE},
                     {"recycle bin admin only", KIVO_SHARE_STATUS_RECYCLE_ADMIN},
                     {"hide unreadable", KIVO_SHARE_STATUS_HIDE_UNREADABLE}};
        // Bits are only added: a "no" does not clear a flag that KIVOShareNameFlagsGet set for the
        // name.
        for (const auto &b : kBits)
            if (Is(pSection, b.key, "yes"))
                f.statusFlags |= b.bit;
        if (Is(pSection, "ftp disable list", "yes"))
            f.ftpFlags |= KIVO_SHARE_FTP_NO_LIST;
        if (Is(pSection, "ftp disable modify", "yes"))
            f.ftpFlags |= KIVO_SHARE_FTP_NO_MODIFY;
        if (Is(pSection, "ftp disable download", "yes"))
            f.ftpFlags |= KIVO_SHARE_FTP_NO_DOWNLOAD;

        // These pointers are borrowed from the caller, the section and `lists`, all of which live
        // until KIVOShareAlloc has copied the text. A missing comment is stored as empty, while a
        // missing path makes the call fail.
        f.szName = const_cast<char *>(szName);
        f.szComment = const_cast<char *>(Value(pSection, "comment"));
        f.szPath = const_cast<char *>(Value(pSection, "path"));
        f.szDenyList = const_cast<char *>(lists[0].c_str());
        f.szRWList = const_cast<char *>(lists[1].c_str());
        f.szROList = const_cast<char *>(lists[2].c_str());
        return KIVOShareAlloc(&f);
    }, nullptr);
}

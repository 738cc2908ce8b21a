/*
 * Writes a list of space records as an indented XML document. MapDocument walks the list and gives
 * each space a device part, through LvmElement or RaidElement, and a reference part, through
 * TargetPart. Doc collects the lines and Fmt formats them, while XmlAttr escapes the paths, uuids
 * and disk details put into attributes. Member disks are looked up on the live system, and only
 * when withDisks is set, so the same list can give a different text later.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_disk.h"
#include "kivo_partition.h"
#include "kivo_smart.h"

namespace kivo::storage::space {
namespace {

class Doc {
public:
    void Line(int depth, const std::string& text)
    {
        out_.append(static_cast<size_t>(depth), '\t');
        out_ += text;
        out_ += '\n';
    }
    std::string& str() { return out_; }

private:
    std::string out_;
};

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    char* p = nullptr;
    // vasprintf sizes the buffer itself, so long paths are not cut. The text is copied into a
    // string and the buffer freed here.
    const int n = ::vasprintf(&p, fmt, ap);
    va_end(ap);
    std::string s = n >= 0 ? std::string(p, static_cast<size_t>(n)) : std::string();
    std::free(p);
    return s;
}

// RAID 5 with a spare disk gives raid5+spare; a level not listed gives an empty text, whatever its
// spares.
std::string LevelText(const RAID_INFO& r)
{
    const char* t = "";
    switch (r.level) {
    case RAID_LEVEL_0: t = "raid0"; break;
    case RAID_LEVEL_1: t = "raid1"; break;
    case RAID_LEVEL_5: t = "raid5"; break;
    case RAID_LEVEL_6: t = "raid6"; break;
    case RAID_LEVEL_10: t = "raid10"; break;
    case RAID_LEVEL_LINEAR: t = "linear"; break;
    default: return "";
    }
    std::string s = t;
    if (r.pDisks && KIVORaidDiskCount(r.pDisks, RAID_DISK_SPARE) > 0)
        s += "+spare";
    return s;
}

// Leaves the disk out when its partition number cannot be stripped or the lookup does not return
// 1. The element mixes two levels: dev_path is the member's own path, while model, serial and
// layout are read from the whole disk.
void DiskElement(Doc& d, int depth, const RAID_DISK_LIST& m)
{
    char szDisk[64];
    if (KIVODiskPartitionNumRemove(m.szPath, szDisk, sizeof szDisk) != 0)
        return;
    PDISK_INFO info = nullptr;
    // A negative result is logged; any other value than 1 skips the disk without a word. From 1
    // onwards info must reach the free at the end, so no early return may be added in between.
    const int r = KIVODiskInfoGet(szDisk, &info);
    if (r < 0)
        STORAGE_LOG(LOG_ERR, "failed to get disk info: [%s]", szDisk);
    if (r != 1)
        return;
    char firm[64] = "", serial[64] = "";
    if (SmartFirmAndSerialRead(szDisk, firm, sizeof firm, serial, sizeof serial) != 0) {
        STORAGE_LOG(LOG_ERR, "SmartFirmAndSerialRead failed");
        // A failed read could leave part of a serial behind, so it is blanked and the element is
        // still written.
        serial[0] = '\0';
    }
    int layout = 0;
    if (KIVOPartitionCheckLayout(szDisk, 1, &layout) != 0)
        layout = 0;
    char status[16] = "";
    KIVOSpaceDiskStatusToStr(m.status, status, sizeof status);
    d.Line(depth, Fmt("<disk status=\"%s\" dev_path=\"%s\" model=\"%s\" serial=\"%s\" partition_version=\"%d\" slot=\"%d\">",
                      status, XmlAttr(m.szPath).c_str(), XmlAttr(info->szModel).c_str(), XmlAttr(serial).c_str(), layout,
                      m.slot));
    d.Line(depth, "</disk>");
    KIVODiskInfoFree(info);
}

void RaidElement(Doc& d, int depth, const RAID_INFO& r, bool withDisks)
{
    d.Line(depth, Fmt("<raid path=\"%s\" uuid=\"%s\" level=\"%s\" version=\"%d.%d\">", XmlAttr(r.szPath).c_str(),
                      XmlAttr(r.szUUID).c_str(), LevelText(r).c_str(), r.majorVersion, r.minorVersion));
    if (withDisks) {
        d.Line(depth + 1, "<disks>");
        for (const RAID_DISK_LIST* m = r.pDisks; m; m = m->pNext)
            DiskElement(d, depth + 2, *m);
        d.Line(depth + 1, "</disks>");
    }
    d.Line(depth, "</raid>");
}

// Needs s.pVg to be set, which MapDocument checks first. A group that is not normal keeps its
// path, uuid and designed count, but is marked crashed and gets zero for the three sizes.
void LvmElement(Doc& d, int depth, const SPACE_INFO& s, bool withDisks)
{
    const LVM_VG_INFO& vg = *s.pVg;
    const bool live = vg.blNormal != 0;
    d.Line(depth, Fmt("<lvm path=\"%s\" uuid=\"%s\" designed_pv_counts=\"%d\" status=\"%s\" total_size=\"%llu\" "
                      "free_size=\"%llu\" pe_size=\"%llu\">",
                      XmlAttr(vg.szPath).c_str(), XmlAttr(vg.szUUID).c_str(), vg.designedPVCount,
                      live ? "normal" : "crashed", live ? vg.ullTotalSize : 0ULL, live ? vg.ullFreeSize : 0ULL,
                      live ? vg.ullPESize : 0ULL));
    d.Line(depth + 1, "<raids>");
    for (PRAID_LIST l = s.pRaids; l; l = l->pNext)
        if (l->pInfo)
            RaidElement(d, depth + 2, *l->pInfo, withDisks);
    d.Line(depth + 1, "</raids>");
    d.Line(depth, "</lvm>");
}

// The volume (kind 1) or LUN (kind 2) part of a space.
void TargetPart(Doc& d, const SPACE_INFO& s, int kind)
{
    const char* wrap = kind == LVM_LV_KIND_VOLUME ? "volumes" : "iscsitrgs";
    const char* item = kind == LVM_LV_KIND_VOLUME ? "volume" : "iscsitrg";
    const int own = kind == LVM_LV_KIND_VOLUME ? SPACE_TYPE_VOLUME : SPACE_TYPE_ISCSI;
    // A space of this kind without a group is written as a single element, with no wrapper around
    // it. Any other space without a group adds nothing.
    if (s.type == own && !s.pVg) {
        d.Line(3, Fmt("<%s path=\"%s\" dev_path=\"%s\">", item, XmlAttr(s.szReference).c_str(),
                      XmlAttr(s.szPath).c_str()));
        d.Line(3, Fmt("</%s>", item));
        return;
    }
    if (!s.pVg)
        return;
    // The wrapper is written even when it stays empty: a pool with two volumes and no LUN gets two
    // volume elements and a bare iscsitrgs pair.
    d.Line(3, Fmt("<%s>", wrap));
    for (const LVM_LV_INFO* lv = s.pVg->pLVList; lv; lv = lv->pNext)
        if (lv->kind == kind) {
            d.Line(4, Fmt("<%s path=\"%s\" dev_path=\"%s\">", item, XmlAttr(lv->szSpacePath).c_str(),
                          XmlAttr(lv->szPath).c_str()));
            d.Line(4, Fmt("</%s>", item));
        }
    d.Line(3, Fmt("</%s>", wrap));
}

}  // namespace

// Null gives an empty string. Each source character is looked at once, so the ampersand of an
// inserted entity is not escaped again.
std::string XmlAttr(const char* s)
{
    std::string out;
    for (; s && *s; ++s) {
        switch (*s) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += *s;
        }
    }
    return out;
}

std::string MapDocument(const SPACE_INFO* pList, bool withDisks)
{
    Doc d;
    d.Line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    d.Line(0, "<spaces>");
    for (const SPACE_INFO* s = pList; s; s = s->pNext) {
        d.Line(1, Fmt("<space path=\"%s\" reference=\"%s\" >", XmlAttr(s->szPath).c_str(),
                      XmlAttr(s->szReference).c_str()));
        d.Line(2, "<device>");
        // A volume group takes precedence and carries its arrays inside; without one, just the
        // first array of the list is written.
        if (s->pVg)
            LvmElement(d, 3, *s, withDisks);
        else if (s->pRaids && s->pRaids->pInfo)
            RaidElement(d, 3, *s->pRaids->pInfo, withDisks);
        d.Line(2, "</device>");
        d.Line(2, "<reference>");
        switch (s->type) {
        case SPACE_TYPE_VOLUME:
            TargetPart(d, *s, LVM_LV_KIND_VOLUME);
            break;
        case SPACE_TYPE_ISCSI:
            TargetPart(d, *s, LVM_LV_KIND_ISCSI);
            break;
        case SPACE_TYPE_POOL:
            TargetPart(d, *s, LVM_LV_KIND_VOLUME);
            TargetPart(d, *s, LVM_LV_KIND_ISCSI);
            break;
        case SPACE_TYPE_SSD_CACHE:
        case SPACE_TYPE_UNUSED:
            break;
        default:
            STORAGE_LOG(LOG_ERR, "unknown space type: %d", s->type);
            STORAGE_LOG(LOG_ERR, "unknown space type: %d", s->type);
        }
        d.Line(2, "</reference>");
        d.Line(1, "</space>");
    }
    d.Line(0, "</spaces>");
    // str() returns a reference, so a plain return would copy the text; d ends here and its buffer
    // can be moved out.
    return std::move(d.str());
}

}  // namespace kivo::storage::space

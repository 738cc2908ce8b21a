/*
 * Reads the XML mapping file into a list of spaces. The attributes of a space element give its
 * path and type, its device children give arrays and the volume group, and its reference children
 * give the volumes. The order matters: the type decides whether a target names the space itself or
 * becomes a logical volume of a pool, and such a volume needs the group to be there already. An
 * array, group or target with an unknown attribute is logged and left out while the rest of the
 * space is kept.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "../util/internal.h"
#include "kivo_cxx/lazy_lib.h"
#include "kivo_space.h"

using kivo::storage::CopyCut;
using kivo::storage::StartsWith;

namespace {

// libxml2 is loaded at the first parse: most programs of the device never parse.
struct Xml {
    static constexpr const char* kLib = "libxml2.so.2";
    decltype(&::xmlReadFile) readFile = KIVO_LAZY(kLib, xmlReadFile);
    decltype(&::xmlDocGetRootElement) rootElement = KIVO_LAZY(kLib, xmlDocGetRootElement);
    decltype(&::xmlFreeDoc) freeDoc = KIVO_LAZY(kLib, xmlFreeDoc);
    decltype(&::xmlCleanupParser) cleanupParser = KIVO_LAZY(kLib, xmlCleanupParser);

    // All four functions are needed, so a single one that is absent counts as a library that did
    // not load.
    bool Loaded() const { return readFile && rootElement && freeDoc && cleanupParser; }
};

// The type is checked first because the white space between elements also appears as nodes.
bool Is(const xmlNode* n, const char* name)
{
    return n->type == XML_ELEMENT_NODE && n->name && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// Gives an empty string and never null for an attribute without a value. The text belongs to the
// document, so it must be copied before the document is freed.
const char* Text(const xmlAttr* a)
{
    return a->children && a->children->content ? reinterpret_cast<const char*>(a->children->content) : "";
}

const char* Name(const xmlAttr* a)
{
    return reinterpret_cast<const char*>(a->name);
}

// Derives the type from the form of the reference. Whatever fits none of the known forms is taken
// as an iSCSI LUN.
void SetReference(PSPACE_INFO s, std::string_view ref)
{
    static constexpr std::string_view kSsd = "@ssd_cache";
    if (StartsWith(ref, "/volume")) {
        s->type = SPACE_TYPE_VOLUME;
    } else if (ref == "@storage_pool") {
        s->type = SPACE_TYPE_POOL;
    } else if (ref == "@unused") {
        s->type = SPACE_TYPE_UNUSED;
    } else if (!StartsWith(ref, kSsd)) {
        s->type = SPACE_TYPE_ISCSI;
    } else {
        // "@ssd_cache" has 10 characters and the separator is one more, so "@ssd_cache:/volume1"
        // is stored as "/volume1".
        s->type = SPACE_TYPE_SSD_CACHE;
        // The prefix and its separator; a bare "@ssd_cache" names nothing.
        ref = ref.size() > kSsd.size() + 1 ? ref.substr(kSsd.size() + 1) : std::string_view();
    }
    CopyCut(s->szReference, sizeof s->szReference, ref);
}

int LevelFromText(const char* text, int level)
{
    // The first matching prefix wins, so raid10 has to stand before raid1, which is also a prefix
    // of it.
    static const struct {
        const char* prefix;
        int bit;
    } levels[] = {{"raid6", RAID_LEVEL_6},  {"raid5", RAID_LEVEL_5}, {"raid10", RAID_LEVEL_10},
                  {"raid1", RAID_LEVEL_1},  {"raid0", RAID_LEVEL_0}, {"linear", RAID_LEVEL_LINEAR}};
    for (const auto& l : levels)
        if (std::strncmp(text, l.prefix, std::strlen(l.prefix)) == 0)
            return l.bit;
    KIVO_LOG(LOG_ERR, "bad parameters: raid_level='%s'", text);
    // An unknown text keeps the level that the caller passed in.
    return level;
}

void ReadRaid(PSPACE_INFO s, const xmlNode* e)
{
    PRAID_INFO r = KIVORaidInfoAlloc();
    if (!r) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return;
    }
    for (const xmlAttr* a = e->properties; a; a = a->next) {
        const char* n = Name(a);
        if (std::strcmp(n, "path") == 0) {
            CopyCut(r->szPath, sizeof r->szPath, Text(a));
        } else if (std::strcmp(n, "level") == 0) {
            r->level = LevelFromText(Text(a), r->level);
        } else if (std::strcmp(n, "uuid") == 0) {
            CopyCut(r->szUUID, sizeof r->szUUID, Text(a));
        } else if (std::strcmp(n, "version") != 0) {
            // The attribute "version" is accepted and ignored; any other unknown name drops the
            // whole array.
            KIVO_LOG(LOG_ERR, "Unknown attr: '%s'", n);
            KIVORaidInfoFree(r);
            return;
        }
    }
    // On success the space owns the array; on failure it is still ours to free.
    if (KIVORaidListPush(&s->pRaids, r) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to push RAID: '%s'", r->szPath);
        KIVORaidInfoFree(r);
    }
}

void ReadLvm(PSPACE_INFO s, const xmlNode* e)
{
    PLVM_VG_INFO vg = KIVOLvmVgInfoAlloc();
    if (!vg)
        return;
    for (const xmlAttr* a = e->properties; a; a = a->next) {
        const char* n = Name(a);
        const char* v = Text(a);
        if (std::strcmp(n, "path") == 0) {
            CopyCut(vg->szPath, sizeof vg->szPath, v);
            // The name is what follows the 5 characters of "/dev/", so /dev/vg1 gives vg1. A path
            // outside /dev is logged but kept, and the name stays empty.
            if (!StartsWith(v, "/dev"))
                KIVO_LOG(LOG_ERR, "Bad vg path: %s", v);
            else if (std::strlen(v) > 5)
                CopyCut(vg->szName, sizeof vg->szName, v + 5);
        } else if (std::strcmp(n, "designed_pv_counts") == 0) {
            vg->designedPVCount = std::atoi(v);
        } else if (std::strcmp(n, "uuid") == 0) {
            CopyCut(vg->szUUID, sizeof vg->szUUID, v);
        } else if (std::strcmp(n, "status") == 0) {
            vg->blNormal = std::strcmp(v, "normal") == 0;
        } else if (std::strcmp(n, "total_size") == 0) {
            vg->ullTotalSize = std::strtoull(v, nullptr, 10);
        } else if (std::strcmp(n, "free_size") == 0) {
            vg->ullFreeSize = std::strtoull(v, nullptr, 10);
        } else if (std::strcmp(n, "pe_size") == 0) {
            vg->ullPESize = std::strtoull(v, nullptr, 10);
        } else {
            KIVO_LOG(LOG_ERR, "Unknown attr: '%s'", n);
            KIVOLvmVgInfoFree(vg);
            return;
        }
    }
    // Set only after all attributes were accepted. A second lvm element replaces the group of the
    // first, which is freed here.
    KIVOLvmVgInfoFree(s->pVg);
    s->pVg = vg;
    for (const xmlNode* c = e->children; c; c = c->next)
        if (Is(c, "raids"))
            for (const xmlNode* r = c->children; r; r = r->next)
                if (Is(r, "raid"))
                    ReadRaid(s, r);
    // The file does not list PVs separately: the arrays of the space are taken as the group's PVs,
    // so they have to be read before this loop.
    for (PRAID_LIST l = s->pRaids; l; l = l->pNext)
        KVLIBCSzListPush(&vg->pPVList, l->pInfo->szPath);
}

// Arrays stand either directly under the device or, when there is a group, inside the lvm element.
void ReadDevice(PSPACE_INFO s, const xmlNode* e)
{
    for (const xmlNode* c = e->children; c; c = c->next) {
        if (Is(c, "lvm"))
            ReadLvm(s, c);
        else if (Is(c, "raid"))
            ReadRaid(s, c);
    }
}

// The last volume appended to a group, so that a pool of hundreds of
// volumes is not walked again for each one.
struct LvTail {
    PLVM_VG_INFO vg = nullptr;
    PLVM_LV_INFO last = nullptr;
};

void AppendLv(PLVM_VG_INFO vg, PLVM_LV_INFO lv, LvTail& tail)
{
    // The shortcut holds only while the remembered volume is still the end of this same group's
    // list; otherwise, as for the first volume, the normal push finds the end.
    if (tail.vg == vg && tail.last && !tail.last->pNext) {
        lv->pNext = nullptr;
        tail.last->pNext = lv;
    } else {
        KIVOLvmLvInfoListPush(&vg->pLVList, lv);
    }
    tail = {vg, lv};
}

// A volume (kind 1) or LUN (kind 2) element.
void ReadTarget(PSPACE_INFO s, const xmlNode* e, int kind, LvTail& tail)
{
    // Views into the document's text, valid because the document is freed only after all spaces
    // are read.
    std::string_view path, devPath;
    for (const xmlAttr* a = e->properties; a; a = a->next) {
        const char* n = Name(a);
        if (std::strcmp(n, "path") == 0) {
            path = std::string_view(Text(a)).substr(0, 256);
        } else if (std::strcmp(n, "dev_path") == 0) {
            devPath = std::string_view(Text(a)).substr(0, 127);
        } else {
            KIVO_LOG(LOG_ERR, "Unknown attr: '%s'", n);
            return;
        }
    }
    // The space is itself this volume or LUN, so the element only supplies the reference and no
    // logical volume is made.
    if (s->type == kind) {
        CopyCut(s->szReference, sizeof s->szReference, path);
        return;
    }
    if (s->type != SPACE_TYPE_POOL) {
        if (kind == LVM_LV_KIND_VOLUME)
            KIVO_LOG(LOG_ERR, "can not distinguish which space it is referenced: %d", s->type);
        else
            KIVO_LOG(LOG_ERR, "not iscsitrg tag");
        return;
    }
    // The group comes from the device element, which must therefore stand before the reference
    // element in the file.
    if (!s->pVg) {
        KIVO_LOG(LOG_ERR, "<reference> SHOULD not be in front of <devices>");
        return;
    }
    const size_t slash = devPath.rfind('/');
    if (slash == std::string_view::npos) {
        KIVO_LOG(LOG_ERR, "not lv path: %s", std::string(devPath).c_str());
        return;
    }
    PLVM_LV_INFO lv = KIVOLvmLvInfoAlloc();
    if (!lv) {
        KIVO_LOG(LOG_ERR, "Failed to alloc lv info");
        return;
    }
    // Only the last part of the device path is used, and the paths are rebuilt from the group:
    // volume_2 in vg1 gives /dev/vg1/volume_2 and /dev/mapper/vg1-volume_2.
    const std::string_view name = devPath.substr(slash + 1);
    const int cbName = static_cast<int>(name.size());
    lv->kind = kind;
    CopyCut(lv->szSpacePath, sizeof lv->szSpacePath, path);
    CopyCut(lv->szName, sizeof lv->szName, name);
    // Printed with an explicit length because the name is a view and may be cut short of the
    // text's end.
    std::snprintf(lv->szPath, sizeof lv->szPath, "%s/%.*s", s->pVg->szPath, cbName, name.data());
    std::snprintf(lv->szMapperPath, sizeof lv->szMapperPath, "/dev/mapper/%s-%.*s", s->pVg->szName, cbName,
                  name.data());
    AppendLv(s->pVg, lv, tail);
}

void ReadReference(PSPACE_INFO s, const xmlNode* e)
{
    // Shared by volumes and LUNs, as both are appended to the same list of the group.
    LvTail tail;
    for (const xmlNode* c = e->children; c; c = c->next) {
        if (Is(c, "volumes")) {
            for (const xmlNode* v = c->children; v; v = v->next)
                if (Is(v, "volume"))
                    ReadTarget(s, v, LVM_LV_KIND_VOLUME, tail);
        } else if (Is(c, "volume")) {
            // A volume directly under the reference element overrides the type found earlier, so
            // ReadTarget treats it as the space itself and not as part of a pool.
            s->type = SPACE_TYPE_VOLUME;
            ReadTarget(s, c, LVM_LV_KIND_VOLUME, tail);
        } else if (Is(c, "iscsitrgs")) {
            for (const xmlNode* v = c->children; v; v = v->next)
                if (Is(v, "iscsitrg"))
                    ReadTarget(s, v, LVM_LV_KIND_ISCSI, tail);
        } else if (Is(c, "iscsitrg")) {
            s->type = SPACE_TYPE_ISCSI;
            ReadTarget(s, c, LVM_LV_KIND_ISCSI, tail);
        }
    }
}

void ReadSpace(PSPACE_INFO s, const xmlNode* e)
{
    for (const xmlAttr* a = e->properties; a; a = a->next) {
        if (std::strcmp(Name(a), "path") == 0) {
            CopyCut(s->szPath, sizeof s->szPath, Text(a));
        } else if (std::strcmp(Name(a), "reference") == 0) {
            SetReference(s, Text(a));
            // Copies the path read so far, so the path attribute has to come before the reference
            // attribute.
            CopyCut(s->szContainerPath, sizeof s->szContainerPath, s->szPath);
        }
    }
    for (const xmlNode* c = e->children; c; c = c->next) {
        if (Is(c, "device"))
            ReadDevice(s, c);
        else if (Is(c, "reference"))
            ReadReference(s, c);
    }
}

}  // namespace

// Returns the number of spaces appended to the list, 0 when the file does not exist and -1 on
// failure, in which case nothing was appended.
extern "C" int KIVOSpaceMapFileParse(const char *szPath, PSPACE_INFO *ppList)
{
    if (!szPath || !ppList || !std::strstr(szPath, ".xml")) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (::access(szPath, F_OK) != 0)
        return 0;
    // Reached only when there is a file to read, and loaded once for the life of the process.
    static const Xml xml;
    if (!xml.Loaded()) {
        KIVO_LOG(LOG_ERR, "Failed to load %s", Xml::kLib);
        return -1;
    }
    xmlDoc *doc = xml.readFile(szPath, nullptr, 0);
    if (!doc) {
        KIVO_LOG(LOG_ERR, "Failed to parse %s\n", szPath);
        xml.cleanupParser();
        return -1;
    }
    int count = -1;
    const xmlNode *root = xml.rootElement(doc);
    if (!root) {
        KIVO_LOG(LOG_ERR, "Failed to get root node from %s\n", szPath);
    } else if (!Is(root, "spaces")) {
        KIVO_LOG(LOG_ERR, "Bad root tag name %s\n", reinterpret_cast<const char *>(root->name));
    } else {
        count = 0;
        for (const xmlNode *e = root->children; e; e = e->next) {
            if (!Is(e, "space"))
                continue;
            PSPACE_INFO s = KIVOSpaceInfoAlloc();
            if (!s) {
                KIVO_LOG(LOG_ERR, "Failed to alloc for space name='%s'", reinterpret_cast<const char *>(e->name));
                // Skips this one element; the spaces already read are kept and the count covers
                // only those in the list.
                continue;
            }
            ReadSpace(s, e);
            KIVOSpaceInfoPush(ppList, s);
            ++count;
        }
    }
    // Can go now because the spaces hold copies of their text and no pointers into the document.
    xml.freeDoc(doc);
    xml.cleanupParser();
    return count;
}

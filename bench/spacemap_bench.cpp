// Reading the space mapping file of one pool with 500 logical volumes into
// space records, against libxml2 parsing the same file with the same options
// and building the same records by hand from the tree: the space, its group
// and RAID records, and one volume record for each volume and LUN.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>

#include "bench_util.h"
#include "kivo_space.h"

namespace {

using kivo::bench::Seconds;

// An odd count gives the extra entry to the LUNs: 500 makes /volume1 to /volume250 and targets 0
// to 249, while 7 makes three volumes and four LUNs. The stream closes on return, so the whole
// text is in the file before a reader opens it.
void WritePoolMap(int volumes)
{
    ::mkdir(SZF_SPACE_DIR, 0755);
    std::ofstream out(SZF_SPACE_MAPPING);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n"
           "<space path=\"/dev/vg1\" reference=\"@storage_pool\">\n <device>\n"
           "  <lvm path=\"/dev/vg1\" uuid=\"nK3l-Mp7q-Rs2t-Uv9w-Xy4z-Ab6c-De1f\" designed_pv_counts=\"2\" "
           "status=\"normal\" total_size=\"7999999967232\" free_size=\"1048576000\" pe_size=\"4194304\">\n"
           "   <raids>\n"
           "    <raid path=\"/dev/md2\" level=\"raid5\" uuid=\"5d3c7a2b:9f0e4d61:aa12bc34:0d9e8f71\" version=\"1.2\"/>\n"
           "    <raid path=\"/dev/md3\" level=\"raid5\" uuid=\"1a2b3c4d:5e6f7a8b:9c0d1e2f:3a4b5c6d\" version=\"1.2\"/>\n"
           "   </raids>\n  </lvm>\n </device>\n <reference>\n  <volumes>\n";
    for (int i = 0; i < volumes / 2; ++i)
        out << "   <volume path=\"/volume" << i + 1 << "\" dev_path=\"/dev/vg1/volume_" << i + 1 << "\"/>\n";
    out << "  </volumes>\n  <iscsitrgs>\n";
    for (int i = 0; i < volumes - volumes / 2; ++i)
        out << "   <iscsitrg path=\"iqn.2000-01.com.kivo:target-" << i << ".lun\" dev_path=\"/dev/vg1/iscsi_" << i
            << "\"/>\n";
    out << "  </iscsitrgs>\n </reference>\n</space>\n</spaces>\n";
}

// The count runs from the start of the process, so only the difference between two calls means
// anything.
long MinorFaults()
{
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

// The result points into the tree and dies with xmlFreeDoc, so callers copy it. A missing or empty
// attribute gives "", which can go straight to snprintf, strrchr or strtoull. n must be an
// element, since other node types have no properties.
const char* Attr(const xmlNode* n, const char* name)
{
    for (const xmlAttr* a = n->properties; a; a = a->next)
        if (std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0 && a->children && a->children->content)
            return reinterpret_cast<const char*>(a->children->content);
    return "";
}

// The type is tested first because the line breaks and indentation between tags are text nodes in
// the same sibling lists.
bool Named(const xmlNode* n, const char* name)
{
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// Gives the first match only. A null n gives null, so lookups can be nested without a check at
// each level.
const xmlNode* Child(const xmlNode* n, const char* name)
{
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (Named(c, name))
            return c;
    return nullptr;
}

// Owns all its records, each from calloc and released by PeerFree. Unused raids slots stay null.
struct PeerSpace {
    PSPACE_INFO space = nullptr;
    PLVM_VG_INFO vg = nullptr;
    PRAID_INFO raids[8] = {};
    PLVM_LV_INFO lvs = nullptr;
};

void PeerFree(PeerSpace& p)
{
    // exchange reads pNext and moves lv on before free gets the old record, so no freed memory is
    // read.
    for (PLVM_LV_INFO lv = p.lvs; lv;)
        std::free(std::exchange(lv, lv->pNext));
    // free accepts null, so unused slots and the empty result of a failed read need no test.
    for (PRAID_INFO r : p.raids)
        std::free(r);
    std::free(p.vg);
    std::free(p.space);
    // Clearing the pointers makes a second call harmless.
    p = {};
}

// The least a reader of the file into the records its callers get must do:
// the fields copied, the volume paths formatted, one record per element.
PeerSpace PeerRead(const char* path)
{
    PeerSpace p;
    // A file that can't be parsed gives a null doc. The root and the "space" lookup are then null
    // too, and the early return below hands back an empty PeerSpace.
    xmlDoc* doc = xmlReadFile(path, nullptr, 0);
    const xmlNode* space = Child(xmlDocGetRootElement(doc), "space");
    if (!space) {
        xmlFreeDoc(doc);
        xmlCleanupParser();
        return p;
    }
    p.space = static_cast<PSPACE_INFO>(std::calloc(1, sizeof(SPACE_INFO)));
    std::snprintf(p.space->szPath, sizeof p.space->szPath, "%s", Attr(space, "path"));
    std::snprintf(p.space->szReference, sizeof p.space->szReference, "%s", Attr(space, "reference"));
    const xmlNode* lvm = Child(Child(space, "device"), "lvm");
    p.vg = static_cast<PLVM_VG_INFO>(std::calloc(1, sizeof(LVM_VG_INFO)));
    std::snprintf(p.vg->szPath, sizeof p.vg->szPath, "%s", Attr(lvm, "path"));
    // Skips the five characters of "/dev/", so "/dev/vg1" gives "vg1"; the path must start with
    // that prefix.
    std::snprintf(p.vg->szName, sizeof p.vg->szName, "%s", p.vg->szPath + 5);
    std::snprintf(p.vg->szUUID, sizeof p.vg->szUUID, "%s", Attr(lvm, "uuid"));
    p.vg->ullTotalSize = std::strtoull(Attr(lvm, "total_size"), nullptr, 10);
    p.vg->ullFreeSize = std::strtoull(Attr(lvm, "free_size"), nullptr, 10);
    p.vg->ullPESize = std::strtoull(Attr(lvm, "pe_size"), nullptr, 10);
    size_t nRaids = 0;
    for (const xmlNode* r = Child(lvm, "raids") ? Child(lvm, "raids")->children : nullptr; r; r = r->next)
        if (Named(r, "raid") && nRaids < std::size(p.raids)) {
            PRAID_INFO raid = p.raids[nRaids++] = static_cast<PRAID_INFO>(std::calloc(1, sizeof(RAID_INFO)));
            std::snprintf(raid->szPath, sizeof raid->szPath, "%s", Attr(r, "path"));
            std::snprintf(raid->szUUID, sizeof raid->szUUID, "%s", Attr(r, "uuid"));
        }
    // tail is the address of the pointer to fill next: first p.lvs, then the pNext of the newest
    // record. Appending needs no walk and keeps file order, volumes before LUNs, which SameVolumes
    // relies on.
    PLVM_LV_INFO* tail = &p.lvs;
    const xmlNode* ref = Child(space, "reference");
    for (const char* group : {"volumes", "iscsitrgs"})
        for (const xmlNode* v = Child(ref, group) ? Child(ref, group)->children : nullptr; v; v = v->next) {
            if (v->type != XML_ELEMENT_NODE)
                continue;
            PLVM_LV_INFO lv = static_cast<PLVM_LV_INFO>(std::calloc(1, sizeof(LVM_LV_INFO)));
            const char* dev = Attr(v, "dev_path");
            // "/dev/vg1/volume_1" gives "volume_1"; a path with no slash is taken whole.
            const char* name = std::strrchr(dev, '/') ? std::strrchr(dev, '/') + 1 : dev;
            lv->kind = group[0] == 'v' ? LVM_LV_KIND_VOLUME : LVM_LV_KIND_ISCSI;
            std::snprintf(lv->szSpacePath, sizeof lv->szSpacePath, "%s", Attr(v, "path"));
            std::snprintf(lv->szName, sizeof lv->szName, "%s", name);
            std::snprintf(lv->szPath, sizeof lv->szPath, "%s/%s", p.vg->szPath, name);
            // For example "/dev/mapper/vg1-volume_1". Device-mapper doubles hyphens inside names,
            // but the generated names have none, so a plain join is enough.
            std::snprintf(lv->szMapperPath, sizeof lv->szMapperPath, "/dev/mapper/%s-%s", p.vg->szName, name);
            *tail = lv;
            // calloc left pNext null, so the list is terminated after every append.
            tail = &lv->pNext;
        }
    // Every string has been copied into the records by now, so the tree can go.
    xmlFreeDoc(doc);
    xmlCleanupParser();
    return p;
}

// Both readers must give the same volume records, in the same order.
bool SameVolumes(const char* path)
{
    PSPACE_INFO list = nullptr;
    if (KIVOSpaceMapFileParse(path, &list) != 1 || !list->pVg)
        return false;
    PeerSpace p = PeerRead(path);
    const LVM_LV_INFO* a = list->pVg->pLVList;
    const LVM_LV_INFO* b = p.lvs;
    // Stops at the first difference or at the end of the shorter list. Both pointers are null
    // afterwards only if every pair matched and the lengths agree; 500 records against 499 leave
    // one pointer set.
    for (; a && b; a = a->pNext, b = b->pNext)
        if (a->kind != b->kind || std::strcmp(a->szName, b->szName) != 0 || std::strcmp(a->szPath, b->szPath) != 0 ||
            std::strcmp(a->szMapperPath, b->szMapperPath) != 0 || std::strcmp(a->szSpacePath, b->szSpacePath) != 0)
            break;
    const bool same = !a && !b && p.space && std::strcmp(list->szPath, p.space->szPath) == 0;
    KIVOSpaceInfoListFree(list);
    PeerFree(p);
    return same;
}

void BM_MapFileParse_Pool500(benchmark::State& state)
{
    WritePoolMap(500);
    // Checked before timing, so the ratio compares readers that produce the same volume records.
    if (!SameVolumes(SZF_SPACE_MAPPING)) {
        state.SkipWithError("the readers disagree on the volume records");
        return;
    }
    double ours = 0, peer = 0;
    long faults[2] = {0, 0};
    for (auto _ : state) {
        // The counters are read outside the timed lambdas, and f1 both ends our span and starts
        // the peer's.
        long f0 = MinorFaults();
        ours += Seconds([&] {
            PSPACE_INFO list = nullptr;
            const int n = KIVOSpaceMapFileParse(SZF_SPACE_MAPPING, &list);
            if (n != 1)
                state.SkipWithError("the mapping file did not read");
            // Freeing is timed here as PeerFree is below, so both sides pay for the full life of
            // their records.
            KIVOSpaceInfoListFree(list);
        });
        long f1 = MinorFaults();
        peer += Seconds([&] {
            PeerSpace p = PeerRead(SZF_SPACE_MAPPING);
            benchmark::DoNotOptimize(p.lvs);
            PeerFree(p);
        });
        faults[0] += f1 - f0;
        faults[1] += MinorFaults() - f1;
    }
    const double n = static_cast<double>(state.iterations());
    // Total seconds to mean milliseconds: 0.5 s over 100 iterations gives 5. The benchmark's own
    // time column covers both readers together, so the separate figures are in these counters.
    state.counters["parse_ms"] = 1e3 * ours / n;
    state.counters["xmlReadFile_records_ms"] = 1e3 * peer / n;
    state.counters["ratio"] = ours / peer;  // goal: at most 1.3
    // Fresh pages are what a record list costs most where a page fault is dear.
    state.counters["parse_faults"] = static_cast<double>(faults[0]) / n;
    state.counters["records_faults"] = static_cast<double>(faults[1]) / n;
}
BENCHMARK(BM_MapFileParse_Pool500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Reading the space mapping file of one pool with 500 logical volumes into
// space records, against libxml2 parsing the same file and walking every
// element and attribute text: what any reader of the file must at least do.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "bench_util.h"
#include "kivo_space.h"

namespace {

using kivo::bench::Seconds;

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

long MinorFaults()
{
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

size_t Walk(const xmlNode* n)
{
    size_t sum = 0;
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        sum += std::strlen(reinterpret_cast<const char*>(n->name));
        for (const xmlAttr* a = n->properties; a; a = a->next)
            if (a->children && a->children->content)
                sum += std::strlen(reinterpret_cast<const char*>(a->children->content));
        sum += Walk(n->children);
    }
    return sum;
}

void BM_MapFileParse_Pool500(benchmark::State& state)
{
    WritePoolMap(500);
    double ours = 0, peer = 0;
    long faults[2] = {0, 0};
    for (auto _ : state) {
        long f0 = MinorFaults();
        ours += Seconds([&] {
            PSPACE_INFO list = nullptr;
            const int n = KIVOSpaceMapFileParse(SZF_SPACE_MAPPING, &list);
            if (n != 1)
                state.SkipWithError("the mapping file did not read");
            KIVOSpaceInfoListFree(list);
        });
        long f1 = MinorFaults();
        peer += Seconds([&] {
            xmlDoc* doc = xmlReadFile(SZF_SPACE_MAPPING, nullptr, 0);
            benchmark::DoNotOptimize(Walk(xmlDocGetRootElement(doc)));
            xmlFreeDoc(doc);
            xmlCleanupParser();
        });
        faults[0] += f1 - f0;
        faults[1] += MinorFaults() - f1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["parse_ms"] = 1e3 * ours / n;
    state.counters["xmlReadFile_walk_ms"] = 1e3 * peer / n;
    state.counters["ratio"] = ours / peer;
    // Fresh pages are what a record list costs most where a page fault is dear.
    state.counters["parse_faults"] = static_cast<double>(faults[0]) / n;
    state.counters["walk_faults"] = static_cast<double>(faults[1]) / n;
}
BENCHMARK(BM_MapFileParse_Pool500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Layer strings of the layer table: one element per list node in string
// order, none holding a comma, the name before the first colon, and the
// hash holding the last value of each name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kivo_vspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string entry(text.c_str());
    PKVLIBSZHASH hash = KVLIBCSzHashAlloc(1024);
    PVSPACE_LAYER_ENTRY list = nullptr;
    if (!hash || KIVOVirtualSpaceLayerEntryParse(entry.c_str(), &hash, &list) != 0)
        std::abort();
    for (PVSPACE_LAYER_ENTRY e = list; e; e = e->pNext) {
        if (std::strchr(e->name, ',') || std::strchr(e->value, ',') || std::strchr(e->name, ':'))
            std::abort();
        if (e->type != KIVOVirtualSpaceImplementTypeGet(e->name))
            std::abort();
        if (entry.find(std::string(e->name) + ":" + e->value) == std::string::npos)
            std::abort();
    }
    // The hash's value of each name is that of its last element.
    for (PVSPACE_LAYER_ENTRY e = list; e; e = e->pNext) {
        const char* last = e->value;
        for (PVSPACE_LAYER_ENTRY f = e->pNext; f; f = f->pNext)
            if (std::strcmp(f->name, e->name) == 0)
                last = f->value;
        const char* v = KVLIBCSzHashGetValue(hash, e->name);
        if (!v || std::strcmp(v, last) != 0)
            std::abort();
    }
    char top[128];
    KIVOVirtualSpaceImplementTopDevGet(hash, top, sizeof top);
    while (list) {
        PVSPACE_LAYER_ENTRY n = list->pNext;
        std::free(list->name);
        std::free(list->value);
        std::free(list);
        list = n;
    }
    KVLIBCSzHashFree(hash);
    return 0;
}

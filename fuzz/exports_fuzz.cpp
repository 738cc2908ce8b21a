// The exports parser on any file: a rule set over it either leaves the file
// as it was or keeps every other path's clients, and reads back its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_nfs.h"

namespace {

const char* kFile = "/tmp/exports.fuzz";

std::string Read()
{
    FILE* f = std::fopen(kFile, "r");
    std::string s;
    char buf[4096];
    size_t n;
    while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    if (f)
        std::fclose(f);
    return s;
}

int Clients(const char* path)
{
    PKIVONFSRULE r = nullptr;
    if (KIVONFSRuleGet(kFile, path, &r) != 1)
        return 0;
    int n = 0;
    for (PKIVONFSRULEENTRY e = r->head; e; e = e->pNext)
        ++n;
    KIVONFSRuleFree(r);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    if (kivo::ReplaceFileContents(kFile, in) != 0)
        return 0;
    const int others = Clients("/volume1/a");
    auto* rule = static_cast<PKIVONFSRULE>(std::calloc(1, sizeof(KIVONFSRULE)));
    std::strcpy(rule->szPath, "/volume1/fuzz");
    rule->head = static_cast<PKIVONFSRULEENTRY>(std::calloc(1, sizeof(KIVONFSRULEENTRY)));
    std::strcpy(rule->head->szClient, "*");
    rule->head->privilege = 1;
    const int r = KIVONFSRuleSet(kFile, "/volume1/fuzz", rule);
    KIVONFSRuleFree(rule);
    if (r != 0) {
        if (Read() != in)
            abort();
        return 0;
    }
    if (Clients("/volume1/fuzz") != 1 || Clients("/volume1/a") != others)
        abort();
    KIVONFSRuleChangePath(kFile, "/volume1/fuzz", "/volume2/moved");
    if (Clients("/volume2/moved") != 1 || Clients("/volume1/a") != others)
        abort();
    return 0;
}

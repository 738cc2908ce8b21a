// The exports parser on any file: a rule set over it either leaves the file
// as it was or keeps every other path's clients, and reads back its own. A
// path change moves the rules of the board's export map too (the same text),
// keeping its other paths' clients.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/driver/setup.h"
#include "kivo_nfs.h"

namespace {

const char* kFile = "/tmp/exports.fuzz";

int Clients(const char* path, const char* file = kFile)
{
    PKIVONFSRULE r = nullptr;
    if (KIVONFSRuleGet(file, path, &r) != 1)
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
    // A board that keeps the map.
    static const bool board = (fuzz::Write("/dev/kivobios", "sharemap 1\n"), true);
    (void)board;
    // Every input is a few synced rewrites: kept in memory.
    fuzz::MountMemory("/tmp");
    fuzz::MountMemory("/etc");
    fuzz::Write(kFile, in);
    fuzz::Write(SZF_NFS_EXPORTS_MAP, in);
    const int others = Clients("/volume1/a");
    auto* rule = static_cast<PKIVONFSRULE>(std::calloc(1, sizeof(KIVONFSRULE)));
    std::strcpy(rule->szPath, "/volume1/fuzz");
    rule->head = static_cast<PKIVONFSRULEENTRY>(std::calloc(1, sizeof(KIVONFSRULEENTRY)));
    std::strcpy(rule->head->szClient, "*");
    rule->head->privilege = 1;
    const int r = KIVONFSRuleSet(kFile, "/volume1/fuzz", rule);
    KIVONFSRuleFree(rule);
    if (r != 0) {
        if (fuzz::Read(kFile) != in)
            abort();
        return 0;
    }
    if (Clients("/volume1/fuzz") != 1 || Clients("/volume1/a") != others)
        abort();
    const int mapOthers = Clients("/volume1/a", SZF_NFS_EXPORTS_MAP);
    const int moved = KIVONFSRuleChangePath(kFile, "/volume1/fuzz", "/volume2/moved");
    if (Clients("/volume2/moved") != 1 || Clients("/volume1/a") != others)
        abort();
    if (moved == 0 && Clients("/volume1/a", SZF_NFS_EXPORTS_MAP) != mapOthers)
        abort();
    return 0;
}

// The section readers on any file content; after a section is set, reading
// it back gives the pairs that were written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/driver/setup.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace {
const char* kFile = "/tmp/section_fuzz.conf";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every input is a few synced rewrites: kept in memory.
    fuzz::MountMemory("/tmp");
    fuzz::Write(kFile, {reinterpret_cast<const char*>(data), size});
    PKVLIBSZLIST names = KVLIBCSzListAlloc(512);
    PKVLIBSZHASH hash = KVLIBCSzHashAlloc(512);
    const int n = KVLIBCFileEnumSection(kFile, &names);
    std::string name = n > 0 ? KVLIBCSzListGet(names, 0) : "global";
    KVLIBCSzListFree(names);
    KVLIBCFileGetSection(kFile, name.c_str(), &hash);
    char value[16];
    KVLIBCFileGetSectionValue(kFile, name.c_str(), "k", value, sizeof value);

    KVLIBCSzHashRemoveAll(hash);
    KVLIBCSzHashSetValue(&hash, "k", "fuzz");
    if (KVLIBCFileSetSection(kFile, name.c_str(), nullptr, hash, "\t%s = %s\n") == 1) {
        char back[16] = "";
        if (KVLIBCFileGetSectionValue(kFile, name.c_str(), "k", back, sizeof back) != 0 ||
            strcmp(back, "fuzz") != 0)
            abort();
    }
    KVLIBCFileSetSectionValue(kFile, name.c_str(), "k", "again", "%s=%s\n");
    KVLIBCFileAddSection(kFile, "added", hash, nullptr);
    KVLIBCFileRemoveSection(kFile, name.c_str());
    KVLIBCSzHashFree(hash);
    return 0;
}

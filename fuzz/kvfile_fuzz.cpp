// The key=value readers on any file content, and the writer's promise on top:
// after setting a key, reading it gives what was set.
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
const char* kFile = "/tmp/kvfile_fuzz.conf";

// A key the file may hold: the text before the first "=" of the input.
std::string KeyOf(const uint8_t* data, size_t size)
{
    std::string k;
    for (size_t i = 0; i < size && i < 64 && data[i] != '=' && data[i] != '\n'; ++i)
        if (data[i] != '\0')
            k += static_cast<char>(data[i]);
    return k.empty() ? "k" : k;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every input is a few synced rewrites: kept in memory.
    fuzz::MountMemory("/tmp");
    fuzz::Write(kFile, {reinterpret_cast<const char*>(data), size});
    const std::string key = KeyOf(data, size);
    char value[64];
    KVLIBCFileGetKeyValue(kFile, key.c_str(), value, sizeof value, 0);
    KVLIBCFileGetKeyValue(kFile, key.c_str(), value, 4, KVLIBC_FILE_KEY_LAST);
    KVLIBCFileGetKeyValue(kFile, key.c_str(), nullptr, 0, 0);
    KVLIBCFileCheckKeyValue(kFile, key.c_str(), "yes", 0);

    PKVLIBSZHASH hash = KVLIBCSzHashAlloc(512);
    KVLIBCFileGetPair(kFile, &hash);
    KVLIBCSzHashRemoveAll(hash);
    KVLIBCFileGetKeys(kFile, nullptr, &hash, "=: ");
    PKVLIBSZLIST keys = KVLIBCSzListAlloc(512);
    KVLIBCSzListPush(&keys, key.c_str());
    KVLIBCSzHashRemoveAll(hash);
    KVLIBCFileGetKeys(kFile, keys, &hash, "=");
    KVLIBCSzListFree(keys);

    if (KVLIBCFileSetKeyValue(kFile, key.c_str(), "fuzz value", SZ_KVLIBC_FILE_PAIR_FORMAT_QUOTED) ==
        1) {
        char back[64] = "";
        if (KVLIBCFileGetKeyValue(kFile, key.c_str(), back, sizeof back, 0) != 11 ||
            strcmp(back, "fuzz value") != 0)
            abort();
    }
    KVLIBCSzHashRemoveAll(hash);
    KVLIBCSzHashSetValue(&hash, "added", "1");
    KVLIBCFileSetKeys(kFile, hash, nullptr, nullptr);
    KVLIBCSzHashFree(hash);
    KVLIBCFileRemoveKey(kFile, key.c_str());
    return 0;
}

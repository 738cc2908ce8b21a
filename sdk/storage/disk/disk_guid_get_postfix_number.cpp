/*
 * Finds the number that belongs to a disk GUID by a reverse lookup in the map file of its port
 * kind, where the keys are decimal numbers and the values are GUIDs. The file is loaded into a
 * hash, its keys are listed, and each key's value is compared with the GUID until one matches.
 * Once the arguments are accepted, *pNumber holds -1 unless a match is found.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "internal.h"
#include "kivo_disk.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace {

struct HashFree {
    void operator()(PKVLIBSZHASH p) const { KVLIBCSzHashFree(p); }
};
struct ListFree {
    void operator()(PKVLIBSZLIST p) const { KVLIBCSzListFree(p); }
};

bool ParseDecimal(const char *sz, int *out)
{
    if (!sz || !*sz)
        return false;
    // strtol reports overflow only through errno, so an old value must not be left in it. "12"
    // gives 12, while "12a", "-1" and an empty string are refused.
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(sz, &end, 10);
    if (errno != 0 || *end != '\0' || v < 0 || v > 0x7FFFFFFF)
        return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

extern "C" int KIVODiskGuidGetPostfixNumber(const char *szGuid, int *pNumber, DISK_PORT_TYPE type)
{
    if (!szGuid || !pNumber) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *pNumber = -1;
    const char *szMap =
        kivo::storage::PortKindFile(type, "/usr/kivo/etc/esatano_guid.map", "/usr/kivo/etc/usbno_guid.map");
    if (!szMap)
        return -1;
    PKVLIBSZHASH pRaw = KVLIBCSzHashAlloc(1024);
    if (!pRaw) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    PKVLIBSZHASH pHashRaw = pRaw;
    const int pairs = KVLIBCFileGetPair(szMap, &pHashRaw);
    std::unique_ptr<KVLIBSZHASH, HashFree> hash(pHashRaw);
    if (pairs < 0 || !hash)
        return -1;
    std::unique_ptr<KVLIBSZLIST, ListFree> keys(KVLIBCSzListAlloc(1024));
    if (!keys) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The call takes the address of the pointer and so can change it; ownership is given up before
    // and taken back after, whatever it returns.
    PKVLIBSZLIST pKeys = keys.release();
    const int nKeys = KVLIBCSzHashEnumKey(hash.get(), &pKeys);
    keys.reset(pKeys);
    if (nKeys < 0 || !keys)
        return -1;
    for (int i = 0; i < keys->nItem; ++i) {
        const char *szKey = KVLIBCSzListGet(keys.get(), i);
        const char *szValue = szKey ? KVLIBCSzHashGetValue(hash.get(), szKey) : nullptr;
        if (szValue && std::strcmp(szValue, szGuid) == 0) {
            int number = -1;
            // A matching GUID under a key that is no plain number does not end the search.
            if (!ParseDecimal(szKey, &number))
                continue;
            *pNumber = number;
            return 0;
        }
    }
    return -1;
}

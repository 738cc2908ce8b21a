/*
 * Copies the library's C hash and list into standard containers. Both functions allocate the C
 * container, have the library fill it, copy the texts out and free it only then, so the results
 * own their strings.
 */
#include "section_file.h"

#include "kvlib_file.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace kivo::test {

std::map<std::string, std::string> Section(const char* file, const std::string& name)
{
    std::map<std::string, std::string> out;
    PKVLIBSZHASH h = KVLIBCSzHashAlloc(1024);
    // Slots without a key are unused and skipped; a failed or empty read leaves the map empty.
    if (KVLIBCFileGetSection(file, name.c_str(), &h) > 0)
        for (int i = 0; i < h->nBuckets; ++i)
            if (KVLIBSZHASH_KEY(h, i))
                out[KVLIBSZHASH_KEY(h, i)] = KVLIBSZHASH_VALUE(h, i);
    KVLIBCSzHashFree(h);
    return out;
}

std::vector<std::string> Sections(const char* file)
{
    std::vector<std::string> v;
    PKVLIBSZLIST l = KVLIBCSzListAlloc(512);
    if (KVLIBCFileEnumSection(file, &l) >= 0)
        for (int i = 0; i < l->nItem; ++i)
            v.push_back(KVLIBSZLIST_ITEM(l, i));
    KVLIBCSzListFree(l);
    return v;
}

}  // namespace kivo::test

// Small helpers of the file tests: hashes and lists built from literals,
// stat of a path, and the fixture files' folder.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "devroot.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace kivo::test {

struct Hash {
    PKVLIBSZHASH p = KVLIBCSzHashAlloc(512);
    Hash() = default;
    Hash(std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        for (const auto& [k, v] : pairs)
            KVLIBCSzHashSetValue(&p, k, v);
    }
    Hash(const Hash&) = delete;
    ~Hash() { KVLIBCSzHashFree(p); }
    std::string Get(const char* k) const
    {
        const char* v = KVLIBCSzHashGetValue(p, k);
        return v ? v : "<absent>";
    }
};

struct List {
    PKVLIBSZLIST p = KVLIBCSzListAlloc(512);
    List() = default;
    List(std::initializer_list<const char*> items)
    {
        for (const char* s : items)
            KVLIBCSzListPush(&p, s);
    }
    List(const List&) = delete;
    ~List() { KVLIBCSzListFree(p); }
    std::vector<std::string> Items() const
    {
        std::vector<std::string> v;
        for (int i = 0; i < p->nItem; ++i)
            v.emplace_back(KVLIBCSzListGet(p, i));
        return v;
    }
};

inline struct stat StatOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Entries of a folder whose names begin with prefix (temporary files left behind).
std::vector<std::string> Leftovers(const std::string& dir, const std::string& prefix);

// A clean error state, so a test sees only the code its own call recorded.
inline void ClearError() { KVLIBCErrSet(0, nullptr, 0); }

}  // namespace kivo::test

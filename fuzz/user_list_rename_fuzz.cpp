// A share or group list with renamed users: the answer says whether an entry
// changed, every entry not renamed stays as written, and only the empty
// entries of a changed list go.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "kivo_user_set.h"
#include "kvlib_szhash.h"

namespace {

std::vector<std::string> Split(const std::string& s)
{
    std::vector<std::string> v;
    size_t at = 0;
    for (;;) {
        const size_t c = s.find(',', at);
        v.push_back(s.substr(at, c == std::string::npos ? std::string::npos : c - at));
        if (c == std::string::npos)
            return v;
        at = c + 1;
    }
}

const char* RenameOf(const std::string& entry)
{
    if (strcasecmp(entry.c_str(), "alice") == 0)
        return "alicia";
    if (strcasecmp(entry.c_str(), "bob") == 0)
        return "Robert";
    return nullptr;
}

bool Ascii(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string in(reinterpret_cast<const char*>(data), size);
    if (in.find('\0') != std::string::npos)
        return 0;
    PKVLIBSZHASH h = KVLIBCSzHashAlloc(512);
    KVLIBCSzHashSetValue(&h, "ALICE", "alicia");
    KVLIBCSzHashSetValue(&h, "BOB", "Robert");
    std::string work = in;
    char* out = nullptr;
    size_t cb = 0;
    const int r = KIVOUserModifyListConfig(work.data(), &out, &cb, h);
    KVLIBCSzHashFree(h);
    if (work != in)
        abort();  // the caller's list is never written
    if (r < 0)
        return 0;
    if (r == 0) {
        if (out != work.data() || cb != in.size() + 1)
            abort();
        // Unchanged means no entry named a renamed user (ASCII names fold as
        // strcasecmp does; others may fold further).
        if (Ascii(in))
            for (const std::string& e : Split(in))
                if (RenameOf(e))
                    abort();
        return 0;
    }
    std::string expect;
    bool changed = false;
    for (const std::string& e : Split(in)) {
        const char* to = RenameOf(e);
        changed = changed || to;
        const std::string v = to ? to : e;
        if (v.empty())
            continue;
        expect += (expect.empty() ? "" : ",") + v;
    }
    if (!out || std::strlen(out) + 1 > cb || (Ascii(in) && (!changed || expect != out)))
        abort();
    std::free(out);
    return 0;
}

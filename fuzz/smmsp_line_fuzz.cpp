// The mail-transfer group line on any text: a line that can take members
// keeps its first three fields and every member, gains "admin" once, and is
// left alone when admin is there already.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "steps/accounts/internal.h"

namespace {

std::vector<std::string> Members(const std::string& field)
{
    std::vector<std::string> v;
    size_t pos = 0;
    while (pos <= field.size()) {
        const size_t comma = field.find(',', pos);
        const std::string m = field.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!m.empty())
            v.push_back(m);
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    std::string out;
    if (!kivo::updt::SmmspLineWithAdmin(in, out))
        return 0;
    std::string again;
    if (!kivo::updt::SmmspLineWithAdmin(out, again) || again != out)
        std::abort();
    // name:x:gid, then the members.
    size_t third = std::string::npos, at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; ++i) {
        third = in.find(':', at);
        at = third == std::string::npos ? third : third + 1;
    }
    const std::string head = third == std::string::npos ? in + ":" : in.substr(0, third + 1);
    if (out.compare(0, head.size(), head) != 0)
        std::abort();
    std::vector<std::string> before = Members(third == std::string::npos ? "" : in.substr(third + 1));
    std::vector<std::string> after = Members(out.substr(head.size()));
    bool had = false;
    for (const std::string& m : before)
        had = had || m == "admin";
    if (had) {
        if (out != in)
            std::abort();
        return 0;
    }
    // The same members with one admin among them.
    size_t admins = 0;
    std::vector<std::string> rest;
    for (const std::string& m : after) {
        if (m == "admin")
            ++admins;
        else
            rest.push_back(m);
    }
    if (admins != 1 || rest != before)
        std::abort();
    return 0;
}

// Section headers, the same for every reader and writer of section files.
#include <cctype>

#include "internal.h"

namespace kivo::core::file {

namespace {
bool Blank(char c)
{
    // The cast keeps bytes from 0x80 up from reaching isspace as negative values, which it does
    // not accept.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
}  // namespace

bool IsHeader(std::string_view line)
{
    if (line.empty() || line[0] != '[')
        return false;
    size_t i = line.size();
    while (i > 0 && Blank(line[i - 1]))
        --i;
    return i > 1 && line[i - 1] == ']';
}

bool IsHeaderOf(std::string_view line, std::string_view name)
{
    // The size test guards the indexing after it. For the name db, "[db] \n" matches, while
    // "[db2]" and "[db]x" do not.
    if (line.size() < name.size() + 2 || line[0] != '[' || line.substr(1, name.size()) != name ||
        line[name.size() + 1] != ']')
        return false;
    for (char c : line.substr(name.size() + 2))
        if (!Blank(c))
            return false;
    return true;
}

}  // namespace kivo::core::file

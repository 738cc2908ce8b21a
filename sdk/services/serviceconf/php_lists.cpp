/*
 * Recognises the line that names a given PHP extension and edits the colon-separated folders of an
 * open_basedir value. Folders are compared as whole entries, so /a does not match /ab.
 */
#include <vector>

#include "internal.h"

namespace kivo::serviceconf {

namespace {

std::string_view Trim(std::string_view s)
{
    const char *blank = " \t\r\n\v\f";
    const size_t b = s.find_first_not_of(blank);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(blank) - b + 1);
}

std::vector<std::string> Entries(const std::string &value)
{
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        const size_t colon = value.find(':', pos);
        // Empty pieces are kept: "a::b" gives three entries and an empty value gives one, so
        // joining them restores the text.
        out.push_back(value.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos));
        if (colon == std::string::npos)
            return out;
        pos = colon + 1;
    }
}

}  // namespace

bool IsExtensionLine(std::string_view line, std::string_view name)
{
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    if (Trim(line.substr(eq + 1)) != name)
        return false;
    // One ';' is taken off, so ";extension=x.so" matches x.so but ";;extension=x.so" does not.
    std::string_view key = Trim(line.substr(0, eq));
    if (!key.empty() && key.front() == ';')
        key = Trim(key.substr(1));
    return key == "extension";
}

std::string BasedirAdd(std::string value, const std::string &dir)
{
    // Text from the first ';' on is dropped; without one, find gives npos and the whole value
    // stays. Adding /b to "/a ; note" gives "/b:/a".
    value = std::string(Trim(std::string_view(value).substr(0, value.find(';'))));
    if (value.empty())
        return dir;
    for (const std::string &e : Entries(value))
        if (e == dir)
            return value;
    return dir + ":" + value;
}

std::string BasedirRemove(const std::string &value, const std::string &dir)
{
    std::vector<std::string> entries = Entries(value);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] != dir)
            continue;
        // Only the first match goes; the function returns before the shifted indexes could matter.
        entries.erase(entries.begin() + static_cast<long>(i));
        std::string out;
        for (size_t j = 0; j < entries.size(); ++j)
            out += (j ? ":" : "") + entries[j];
        return out;
    }
    return value;
}

}  // namespace kivo::serviceconf

/*
 * Works out new text for the web settings without opening a file; reading and writing are left to
 * the callers. In the functions that return an optional, nullopt means there is nothing to change,
 * while an empty string is a value in its own right. The two open_basedir edits trim the value,
 * split it at the colons and compare whole entries, so a folder whose name merely begins like the
 * preference folder is not mistaken for it.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "kvlib_string.h"
#include "steps/web/internal.h"

namespace kivo::updt::web {

namespace {

// As the core's trim: blanks off both ends, then one pair of enclosing quotes.
std::string Trim(std::string_view value)
{
    std::string s(value);
    // The library trims the characters in place and cannot tell the string object its new length,
    // so the resize cuts it at the terminator.
    KVLIBCStrTrimSpace(s.data(), nullptr);
    s.resize(std::char_traits<char>::length(s.c_str()));
    return s;
}

// An empty value gives one empty entry, not none. The entries are views into the caller's text,
// which has to outlive them.
std::vector<std::string_view> Entries(std::string_view value)
{
    std::vector<std::string_view> out;
    for (;;) {
        const size_t colon = value.find(':');
        out.push_back(value.substr(0, colon));
        if (colon == std::string_view::npos)
            return out;
        value.remove_prefix(colon + 1);
    }
}

}  // namespace

std::optional<std::string> BasedirAddPreference(std::string_view value)
{
    std::string v = Trim(value);
    if (v.empty() || v[0] == ';')
        return std::string();
    // The second trim takes the blanks left in front of the ';': "/a:/b ; note" becomes "/a:/b".
    v = Trim(std::string_view(v).substr(0, v.find(';')));
    // A second walk over the same file must not list it twice.
    for (std::string_view e : Entries(v))
        if (e == kPreferenceDir)
            return std::nullopt;
    return std::string(kPreferenceDir) + ":" + v;
}

std::optional<std::string> BasedirDropPreference(std::string_view value)
{
    const std::string v = Trim(value);
    if (v.empty() || v[0] == ';')
        return std::nullopt;
    const std::vector<std::string_view> entries = Entries(v);
    if (entries.size() < 2)
        return std::nullopt;  // an empty list would lift every path limit
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] != kPreferenceDir)
            continue;
        std::string out;
        // Separators are set by what has been written, not by index, so dropping entry 0 leaves no
        // leading colon.
        bool first = true;
        for (size_t j = 0; j < entries.size(); ++j) {
            if (j == i)
                continue;
            if (!first)
                out += ':';
            out += entries[j];
            first = false;
        }
        return out;
    }
    return std::nullopt;
}

int DisplayErrorsResetCase(bool readable, std::string_view value)
{
    if (!readable)
        return 0;
    if (value.find("display_errors= Off") != std::string_view::npos)
        return 2;
    // "/a:display_errors" gives 1, but "display_errors" alone has no colon and gives -1.
    const size_t colon = value.rfind(':');
    if (colon != std::string_view::npos && value.substr(colon + 1) == "display_errors")
        return 1;
    return -1;
}

std::optional<std::string> EnablePdoPgsqlLine(std::string_view line)
{
    // The commented form may stand anywhere in the line, but its blanks must match exactly; the
    // whole line is then replaced.
    if (line.find(";extension = pdo_pgsql.so") == std::string_view::npos)
        return std::nullopt;
    return std::string("extension = pdo_pgsql.so\n");
}

std::string AltPortInherit(std::string_view text)
{
    constexpr std::string_view kEngine = "RewriteEngine on";
    constexpr std::string_view kInherit = "RewriteOptions Inherit";
    std::string out;
    out.reserve(text.size() + 64);
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        // The line keeps its newline, so text that needs no edit comes out byte for byte the same
        // and the caller can compare the two.
        const std::string_view line = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
        text.remove_prefix(line.size());
        if (line.find(kEngine) == std::string_view::npos) {
            out += line;
            continue;
        }
        std::string_view next = text.substr(0, text.find('\n'));
        // For a blank line the search gives npos; the minimum caps it at the line's length, as
        // removing more than that is undefined.
        next.remove_prefix(std::min(next.find_first_not_of(" \t"), next.size()));
        if (next.starts_with(kInherit)) {
            out += line;  // inherits already: a second run adds nothing
            continue;
        }
        for (std::string_view rest = line;;) {
            const size_t at = rest.find(kEngine);
            if (at == std::string_view::npos) {
                out += rest;
                break;
            }
            // No newline follows the inserted option, since the rest of the line brings its own:
            // "RewriteEngine on\n" becomes "RewriteEngine on\nRewriteOptions Inherit\n".
            out += rest.substr(0, at + kEngine.size());
            out += '\n';
            out += kInherit;
            rest.remove_prefix(at + kEngine.size());
        }
    }
    return out;
}

std::string PortOr(std::string_view value, const char* fallback)
{
    // Five digits at most keep std::stoi from overflowing; 99999 still gets through here and fails
    // the range test below.
    if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string_view::npos)
        return fallback;
    const int port = std::stoi(std::string(value));
    // Converting back drops leading zeros: "00080" gives "80".
    return port >= 1 && port <= 65535 ? std::to_string(port) : std::string(fallback);
}

}  // namespace kivo::updt::web

/*
 * Escapes user names for the lines of a secrets file and matches such a line against a plain name.
 * EscapeUser puts a backslash before each character outside a fixed plain set and UnescapeUser
 * takes it off again. SecretsLineMatch leans on that escaping to find where the user field ends,
 * then compares the names unescaped.
 */
#include "internal.h"

namespace kivo::pppoe {
namespace {

bool Plain(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("@._%+:,/=^-").find(c) != std::string_view::npos;
}

std::string_view Trim(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string EscapeUser(std::string_view user)
{
    std::string out;
    out.reserve(user.size() * 2);
    for (const char c : user) {
        if (!Plain(c))
            out += '\\';
        out += c;
    }
    return out;
}

std::string UnescapeUser(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

bool PrintableText(std::string_view text)
{
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

bool SecretsLineMatch(std::string_view line, std::string_view user, std::string &password)
{
    if (line.empty() || line.front() == '#')
        return false;
    // The server field's '*' is the first one the user name did not escape.
    size_t star = 0;
    // In "a\*b * pw" the scan jumps over the escaped star at 2 and stops at 5. A trailing
    // backslash can carry star past the end, hence the >= below.
    while (star < line.size() && line[star] != '*')
        star += line[star] == '\\' ? 2 : 1;
    if (star >= line.size())
        return false;
    const std::string_view rest = Trim(line.substr(star + 1));
    if (rest.empty())
        return false;
    if (UnescapeUser(Trim(line.substr(0, star))) != user)
        return false;
    // At most 31 characters are handed over. On each false return password is left untouched.
    password.assign(rest.substr(0, 31));
    return true;
}

}  // namespace kivo::pppoe

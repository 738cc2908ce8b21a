// The shell-command formatter: arguments and format from the input. Every
// answer is terminated inside the buffer, and an argument quoted alone reads
// back, as the shell would unquote it, as the argument itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kivo_backup.h"

namespace {

// What sh makes of a double-quoted word: backslash keeps \ $ ` " and is kept
// itself before anything else; an unescaped $ or ` would expand.
bool Unquote(const std::string& word, std::string* out)
{
    if (word.size() < 2 || word.front() != '"' || word.back() != '"')
        return false;
    const size_t close = word.size() - 1;
    for (size_t i = 1; i < close; ++i) {
        const char c = word[i];
        if (c == '$' || c == '`' || c == '"')
            return false;
        if (c == '\\' && std::strchr("\\$`\"", word[i + 1])) {
            if (i + 1 == close)
                return false;  // it would escape the closing quote
            out->push_back(word[++i]);
            continue;
        }
        out->push_back(c);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t cb = 1 + data[0] % 64 * 8;
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(data[i]));
        }
    }
    parts.push_back(cur);
    const std::string format = parts[0];
    // More conversions than arguments would read past what was passed.
    size_t conversions = 0;
    for (size_t i = 0; i + 1 < format.size(); ++i)
        if (format[i] == '%') {
            conversions += format[i + 1] == 's';
            ++i;
        }
    if (conversions > 4)
        return 0;
    const char* a[4] = {};
    for (size_t i = 0; i < 4 && i + 1 < parts.size(); ++i)
        a[i] = parts[i + 1].c_str();
    std::vector<char> buf(cb + 16, 'Z');
    const int r = KIVOBkpFormatShellCmd(buf.data(), static_cast<int>(cb), format.c_str(), a[0], a[1], a[2], a[3]);
    if (std::memchr(buf.data(), '\0', cb) == nullptr || buf[cb] != 'Z')
        std::abort();
    if (r == 0 && format == "%s" && a[0] && *a[0]) {
        std::string back;
        if (!Unquote(buf.data(), &back) || back != a[0])
            std::abort();
    }
    return 0;
}

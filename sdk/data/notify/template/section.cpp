/*
 * Finds a tag's section in a template text and reads whole files for the template code. A section
 * runs from its "[tag]" line to the next header or the end of the text. The lines handed back are
 * views into the caller's text and are valid only as long as it is.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"

namespace kivo::notify {
namespace {

bool IsHeader(std::string_view line)
{
    // The length counts the line end, if there is one. Inside a section such a line ends it even
    // without a closing bracket.
    return line.size() >= 3 && line[0] == '[';
}

}  // namespace

bool SectionLines(std::string_view text, std::string_view tag, std::vector<std::string_view>& lines)
{
    lines.clear();
    bool inside = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The line keeps its newline; a last line without one runs to the end of the text.
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (inside) {
            if (IsHeader(line))
                break;
            lines.push_back(line);
            continue;
        }
        if (!IsHeader(line))
            continue;
        // The last bracket counts, so text after it is ignored. For "[disk]\n" it is at 5, and the
        // 4 characters from 1 give "disk".
        const size_t close = line.rfind(']');
        if (close == std::string_view::npos)
            continue;
        inside = line.substr(1, close - 1) == tag;
    }
    // Still true for a section with no lines, so an empty section differs from a missing one.
    return inside;
}

WholeFile ReadWholeFile(const char* szPath, std::string& text)
{
    WholeFile r;
    text.clear();
    UniqueFd fd(::open(szPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        r.result = WholeFile::kOpen;
        r.err = errno;
        return r;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        r.result = WholeFile::kStat;
        r.err = errno;
        return r;
    }
    r.size = st.st_size;
    text.resize(static_cast<size_t>(st.st_size));
    // One read may return less than asked for, so it repeats until the size from fstat is reached.
    // An interrupted read is tried again.
    while (r.got < r.size) {
        const ssize_t n = ::read(fd.get(), text.data() + r.got, text.size() - r.got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        r.got += n;
    }
    // A file that ended early or failed midway is reported as kShort, and text is cut to the bytes
    // that really arrived.
    if (r.got != r.size) {
        r.result = WholeFile::kShort;
        text.resize(static_cast<size_t>(r.got));
    }
    return r;
}

}  // namespace kivo::notify

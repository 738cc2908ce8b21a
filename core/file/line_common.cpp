// Line matching and the copy with one line put in, shared by the line operations.
#include <vector>

#include "internal.h"
#include "kvlib_unicode.h"

namespace kivo::core::file {

namespace {
// The upper-cased text, sized from what upper-casing reports (its length may
// differ from the input's); false when it cannot be converted.
bool Upper(std::string_view in, std::string& out)
{
    // The copy ends in a '\0', which a view need not have and the C call relies on.
    const std::string src(in);
    std::vector<char> buf(src.size() * 3 + 4);
    int n = KVLIBCUnicodeUTF8StrUpper(src.c_str(), buf.data(), static_cast<int>(buf.size()));
    // A result that fills the buffer leaves no room for the terminator, so the conversion runs
    // again with n + 1 bytes. An empty input starts with 4 bytes.
    if (n >= static_cast<int>(buf.size())) {
        buf.resize(static_cast<size_t>(n) + 1);
        n = KVLIBCUnicodeUTF8StrUpper(src.c_str(), buf.data(), static_cast<int>(buf.size()));
    }
    if (n < 0 || n >= static_cast<int>(buf.size()))
        return false;
    out.assign(buf.data(), static_cast<size_t>(n));
    return true;
}

// The prefix flag is tested before the suffix flag and wins when both are set; with neither, the
// text may stand anywhere in the line. An empty text matches every line.
bool Matches(std::string_view line, std::string_view text, int flags)
{
    if (flags & KVLIBC_FILE_LINE_PREFIX)
        return line.substr(0, text.size()) == text;
    if (flags & KVLIBC_FILE_LINE_SUFFIX) {
        line = WithoutLineEnd(line);
        // The size test must come first: for a line shorter than the text the subtraction would
        // wrap and substr would throw.
        return line.size() >= text.size() && line.substr(line.size() - text.size()) == text;
    }
    return line.find(text) != std::string_view::npos;
}
}  // namespace

bool LineMatches(std::string_view line, std::string_view text, int flags)
{
    if (flags < 0 || IsComment(line))
        return false;
    if (!(flags & KVLIBC_FILE_LINE_NOCASE))
        return Matches(line, text, flags);
    std::string upperLine, upperText;
    const bool eol = EndsWithNewline(line);
    // Both sides are upper-cased without the line's end, which is put back below so that Matches
    // sees a line of the same shape as in the case-sensitive path.
    if (!Upper(WithoutLineEnd(line), upperLine) || !Upper(text, upperText))
        return false;
    if (eol)
        upperLine += '\n';
    return Matches(upperLine, upperText, flags);
}

long FindLine(Rewriter& rw, const char* szMatch, int flags)
{
    LineReader& lines = rw.Lines();
    std::string_view line;
    long n = 0, found = 0;
    while (lines.Next(line)) {
        ++n;
        if (LineMatches(line, szMatch, flags)) {
            found = n;
            if (!(flags & KVLIBC_FILE_LINE_LAST))
                break;
        }
    }
    // Next also gives false on a failure, so a match found before it is not reported: a later line
    // might have been the last match.
    if (lines.Failed()) {
        lines.RecordFailure(ERR_READ_FAILED);
        return -1;
    }
    rw.Rewind();
    return found;
}

// For lines a, b, c with pos 2 and new line x, inserting gives a, x, b, c and replacing gives a,
// x, c; replacing with a null szNewLine drops b.
bool CopyWithLineAt(Rewriter& rw, long pos, const char* szNewLine, bool replace)
{
    const auto putNew = [&] {
        return !szNewLine || (rw.Write(szNewLine) && rw.Write("\n"));
    };
    bool done = false;
    // Starts true so that a new or empty file gets no blank line ahead of the new one.
    bool endsWithNewline = true;
    if (rw.Existed()) {
        LineReader& lines = rw.Lines();
        std::string_view line;
        for (long n = 1; lines.Next(line); ++n) {
            if (n == pos) {
                if (!putNew())
                    return false;
                done = true;
                if (replace)
                    continue;
            }
            if (!rw.Write(line))
                return false;
            endsWithNewline = EndsWithNewline(line);
        }
    }
    // A position that was not met, such as 0, changes nothing when replacing; when inserting, the
    // new line goes to the end.
    if (done || replace)
        return true;
    return (endsWithNewline || rw.Write("\n")) && putNew();
}

}  // namespace kivo::core::file

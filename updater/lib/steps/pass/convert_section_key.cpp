// The old scrambled passwords of a section file, converted in one pass.
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_string.h"
#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_log.h"

namespace kivo::updt::pass {

namespace {

// "[name]" -> name; the header rule is core's.
std::string SectionName(std::string_view line)
{
    const size_t close = line.rfind(']');
    // For "[root]" the bracket is at 5, so 4 characters from index 1 give "root"; without a
    // closing bracket the name is empty.
    return std::string(line.substr(1, close == std::string_view::npos ? 0 : close - 1));
}

// The value of a line whose key is szKey, read as the section reader reads it.
bool ValueOfKey(std::string_view line, const char* szKey, std::string& value)
{
    // The matcher works on a writable buffer, so it gets a copy and the caller's line stays
    // intact.
    std::string copy(line.substr(0, line.find('\n')));
    if (KVLIBCFileLineKeyMatch(copy.data(), szKey) != 1)
        return false;
    // This relies on the match leaving a NUL right after the key: in "password=abc" the key ends
    // at 8 and the value starts at 9. No NUL inside the copy means there is no value.
    const size_t keyEnd = std::char_traits<char>::length(copy.c_str());
    if (keyEnd >= copy.size()) {
        value.clear();
        return true;
    }
    value = copy.substr(keyEnd + 1);
    const int n = KVLIBCStrTrimSpace(value.data(), nullptr);
    // The trim shortens the text in place, so the string is cut to the length it returned; zero or
    // less gives an empty value.
    value.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return true;
}

}  // namespace

int ConvertSectionKey(const char* szFile, const std::function<bool(std::string_view)>& wanted,
                      const char* szSecLabel, const char* szKey)
{
    struct stat st;
    if (stat(szFile, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Having no regular file is no failure, so the error state that stat may go with is
        // cleared for the caller.
        KVLIBCErrSetCode(0);
        return 0;
    }
    bool failed = false;
    // Kept between onLine calls: lines before the first header belong to no section and are left
    // alone.
    bool inside = false;
    std::string section;
    LineRewrite how;
    how.onLine = [&](std::string_view line, FileRewrite& out) -> int {
        if (KVLIBCFileIsSection(line.data(), static_cast<int>(line.size())) == 1) {
            section = SectionName(line);
            inside = wanted(section);
            return 0;
        }
        std::string value;
        if (!inside || !ValueOfKey(line, szKey, value))
            return 0;
        // This test makes a repeated run harmless to converted values, which would otherwise be
        // unscrambled a second time.
        if (value.empty() || IsStoredForm(value)) {
            explicit_bzero(value.data(), value.size());
            return 0;
        }
        std::string current;
        const char* szStage = "";
        const bool ok = RawToCurrent(value, current, &szStage);
        explicit_bzero(value.data(), value.size());
        if (!ok) {
            // The stage is "decrypt" or "encrypt", so its first letter is enough to pick the
            // message.
            if (szStage[0] == 'd')
                UPDT_STEP_LOG(LOG_ERR, "decrypt old field in [%s][%s][%s] failed" KIVO_ERR_STATE_FMT, szFile,
                              section.c_str(), szKey, KIVO_ERR_STATE_ARGS);
            else
                UPDT_STEP_LOG(LOG_ERR, "encrypt new value in [%s][%s][%s] failed, " KIVO_ERR_STATE_FMT, szFile,
                              section.c_str(), szKey, KIVO_ERR_STATE_ARGS);
            failed = true;
            return 0;  // the old value stays
        }
        // A last line without a newline stays without one. Returning 1 tells the rewrite that the
        // line was replaced, -1 that writing failed.
        const bool ended = !line.empty() && line.back() == '\n';
        return out.Write(std::string(szKey) + "=" + current + (ended ? "\n" : "")) ? 1 : -1;
    };
    if (RewriteFileLines(szFile, how) < 0) {
        if (KVLIBCErrGet() == ERR_READ_FAILED) {
            // The old file stays whole: nothing was converted or lost.
            KVLIBCErrSetCode(0);
            // A value that failed before the read error still makes the result -1.
            return failed ? -1 : 0;
        }
        UPDT_STEP_LOG(LOG_ERR, "save conf [%s][%s][%s] failed! " KIVO_ERR_STATE_FMT, szFile, szSecLabel, szKey,
                      KIVO_ERR_STATE_ARGS);
        return -1;
    }
    return failed ? -1 : 0;
}

}  // namespace kivo::updt::pass

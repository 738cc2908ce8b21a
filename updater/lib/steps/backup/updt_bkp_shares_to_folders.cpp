// Backup sets of one file name folders instead of shares.
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kivo_cxx/file_rewrite.h"
#include "kvlib_file.h"
#include "kvlib_string.h"
#include "steps/backup/backup_steps.h"
#include "steps/common/step_log.h"

namespace {

// The lines of one set, held until its end shows whether it names folders.
struct Set {
    std::vector<std::string> lines;
    std::vector<size_t> sharesLines;
    bool hasFolders = false;
    std::string shares;  // the last line's value wins, as in the reader
};

// The key's value as the section reader reads it; false for another key.
bool ValueOf(std::string_view line, const char* szKey, std::string& value)
{
    std::string copy(line.substr(0, line.find('\n')));
    if (KVLIBCFileLineKeyMatch(copy.data(), szKey) != 1)
        return false;
    const size_t end = std::char_traits<char>::length(copy.c_str());
    value = end < copy.size() ? copy.substr(end + 1) : std::string();
    const int n = KVLIBCStrTrimSpace(value.data(), nullptr);
    value.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return true;
}

// Drops the set's share lines, the first becoming its folder line unless it
// names its folders already. false when it has neither.
bool Convert(Set& set)
{
    if (set.hasFolders) {
        for (size_t i : set.sharesLines)
            set.lines[i].clear();
        return true;
    }
    char szFolders[4095] = {};
    if (set.sharesLines.empty() || UPDTShareToFolderList(set.shares.c_str(), szFolders, sizeof szFolders) != 0)
        return false;
    for (size_t i : set.sharesLines)
        set.lines[i].clear();
    set.lines[set.sharesLines.front()] = std::string("\tbkp_folders=\"") + szFolders + "\"\n";
    return true;
}

}  // namespace

extern "C" int UPDTBkpSharesToFolders(const char* szFile)
{
    struct stat st;
    if (!szFile || stat(szFile, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    std::ifstream in(szFile, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        UPDT_STEP_LOG(LOG_ERR, "Fail to convert bkp_share to bkp_folder in %s", szFile);
        return -1;
    }
    // The whole file is replaced once: a crash leaves the old sets or the new
    // ones. A set that cannot be converted stops the conversion there: the
    // sets before it are converted, it and those after it stay.
    std::string out;
    bool inSet = false, failed = false;
    Set set;
    auto flush = [&] {
        if (inSet && !failed && !Convert(set))
            failed = true;
        for (const std::string& l : set.lines)
            out += l;
        set = Set{};
    };
    for (size_t pos = 0; pos < old.size();) {
        const size_t nl = old.find('\n', pos);
        const size_t end = nl == std::string::npos ? old.size() : nl + 1;
        const std::string_view line(old.data() + pos, end - pos);
        pos = end;
        if (KVLIBCFileIsSection(line.data(), static_cast<int>(line.size())) == 1) {
            flush();
            inSet = true;
            out += line;
            continue;
        }
        std::string value;
        if (inSet && ValueOf(line, "bkp_folders", value)) {
            set.hasFolders = true;
        } else if (inSet && ValueOf(line, "bkp_shares", value)) {
            set.sharesLines.push_back(set.lines.size());
            set.shares = value;
        }
        set.lines.emplace_back(line);
    }
    flush();
    if ((out != old && kivo::ReplaceFileContents(szFile, out) != 0) || failed) {
        UPDT_STEP_LOG(LOG_ERR, "Fail to convert bkp_share to bkp_folder in %s", szFile);
        return -1;
    }
    return 0;
}

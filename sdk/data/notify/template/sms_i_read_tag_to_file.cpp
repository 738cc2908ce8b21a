/*
 * Writes the subject text of a tag's section to an output file as the raw SMS text. The template
 * is read whole, the section located, and whatever follows "Subject: " is written with its line
 * end. The language must not be null, but it plays no part in choosing the template.
 */
#include <cerrno>
#include <cstring>

#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"

namespace kivo::notify {

int SmsIReadTagToFile(const char* szLang, const char* szTag, const char* szOutput,
                      const char* szTemplateDir)
{
    if (!szLang || !szTag || !szOutput) {
        KIVO_LOG(LOG_ERR, "Bad parameter.");
        return -1;
    }
    std::string path;
    if (!SmsTemplatePath(szTemplateDir, path)) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // Must outlive the section lines, which point into it.
    std::string text;
    const WholeFile r = ReadWholeFile(path.c_str(), text);
    if (r.result != WholeFile::kOk) {
        KIVO_LOG(LOG_ERR, "Failed to open %s. (%s)", path.c_str(), std::strerror(r.err));
        return -1;
    }
    UniqueFile out(std::fopen(szOutput, "we"));
    if (!out) {
        KIVO_LOG(LOG_ERR, "Failed to open %s. (%s)", szOutput, std::strerror(errno));
        return -1;
    }
    std::vector<std::string_view> lines;
    // The output is already truncated at this point, so an unknown tag leaves it empty.
    if (!SectionLines(text, szTag, lines))
        return -1;
    // The short text is the subject line alone.
    for (const std::string_view line : lines) {
        // Lines without the marker are skipped; a section with none gives an empty file and still
        // returns 0.
        const size_t at = line.find("Subject: ");
        if (at == std::string_view::npos)
            continue;
        // The marker is 9 characters long, blank included, so "Subject: Disk full\n" gives "Disk
        // full\n".
        const std::string rest(line.substr(at + 9));
        if (std::fputs(rest.c_str(), out.get()) == EOF) {
            KIVO_LOG(LOG_ERR, "Failed to write [%s] to file. (%s)", rest.c_str(),
                     std::strerror(errno));
            return -1;
        }
    }
    // Closing by hand brings out write errors held back by buffering; the release prevents a
    // second close.
    if (std::fclose(out.release()) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to write [%s] to file. (%s)", szOutput, std::strerror(errno));
        return -1;
    }
    return 0;
}

}  // namespace kivo::notify

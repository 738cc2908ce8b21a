/*
 * Copies one tag's section from the mail template into an output file, with the tail of every line
 * trimmed. The template is read whole first, then the section is located and written line by line.
 */
#include <cerrno>
#include <cstring>

#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_notify.h"

namespace kivo::notify {

int MailIReadTagToFile(const char* szLang, const char* szTag, const char* szOutput,
                       const char* szTemplateDir)
{
    if (!szTag || !szOutput || !szLang) {
        NOTIFY_LOG_P(LOG_ERR, "bad parameter.");
        return -1;
    }
    std::string path;
    if (!MailTemplatePath(szLang, szTemplateDir, path)) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // The section lines are views into this string, so it must stay alive and unchanged until they
    // are written.
    std::string text;
    const WholeFile r = ReadWholeFile(path.c_str(), text);
    if (r.result != WholeFile::kOk) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to open %s. (%s)", path.c_str(), std::strerror(r.err));
        return -1;
    }
    // Opening truncates the output before the tag is looked up, so an unknown tag returns -1 and
    // leaves an empty file.
    UniqueFile out(std::fopen(szOutput, "we"));
    if (!out) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to open %s. (%s)", szOutput, std::strerror(errno));
        return -1;
    }
    std::vector<std::string_view> lines;
    if (!SectionLines(text, szTag, lines))
        return -1;
    for (const std::string_view l : lines) {
        // A view has no terminator of its own, and the trimming cuts the text in place, so each
        // line is copied first.
        std::string line(l);
        KIVOMailTrimTail(line.data());
        // The trimming shortens only the C string; the resize brings the string's own length in
        // line before the newline is added. "Hello  \n" ends up as "Hello\n".
        line.resize(std::strlen(line.c_str()));
        line += '\n';
        if (std::fputs(line.c_str(), out.get()) == EOF) {
            NOTIFY_LOG_P(LOG_ERR, "Failed to write [%s] to file. (%s)", line.c_str(),
                         std::strerror(errno));
            return -1;
        }
    }
    // Buffered data may fail to reach the disk only at close, so the result is checked here. The
    // release keeps UniqueFile from closing the stream a second time.
    if (std::fclose(out.release()) != 0) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to write [%s] to file. (%s)", szOutput, std::strerror(errno));
        return -1;
    }
    return 0;
}

}  // namespace kivo::notify

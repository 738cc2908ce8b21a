/*
 * Switches one PHP extension on or off by copying the extension list line by line into a rewrite
 * of the file, with the lines of that extension replaced on the way. IsExtensionLine decides which
 * lines those are; the others are copied as they stand. Commit puts the new list in place only
 * after the whole old one has been read and written. A name that matches no line adds none.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/line_reader.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_service_conf.h"
#include "kvlib_error.h"

extern "C" int KIVOServicePhpExtensionSet(const char *szExtension, int enable)
{
    if (!szExtension) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFile in(fopen(SZF_PHP_EXTENSION, "re"));
    if (!in) {
        KIVO_LOG(LOG_ERR, "open %s failed (%s)", SZF_PHP_EXTENSION, strerror(errno));
        return -1;
    }
    struct stat st;
    if (fstat(fileno(in.get()), &st) != 0) {
        KIVO_LOG(LOG_ERR, "open %s failed (%s)", SZF_PHP_EXTENSION, strerror(errno));
        return -1;
    }
    // The new list keeps the old one's owner and mode: PHP runs unprivileged.
    kivo::FileRewrite out;
    if (out.Begin(SZF_PHP_EXTENSION, &st) != 0) {
        KIVO_LOG(LOG_ERR, "mkstemp %s failed (%s)", SZF_PHP_EXTENSION ".XXXXXX", strerror(errno));
        return -1;
    }
    const std::string name = szExtension;
    // With "curl.so" this is "extension = curl.so" to enable and ";extension = curl.so" to
    // disable, where the semicolon makes the line a comment to PHP.
    const std::string replacement = (enable ? "extension = " : ";extension = ") + name + "\n";
    kivo::LineReader lines(in.get());
    std::string_view line;
    while (lines.Next(line)) {
        // The substring search is a quick filter, so the closer check runs only on lines that hold
        // the name at all.
        const bool mine = line.find(name) != std::string_view::npos &&
                          kivo::serviceconf::IsExtensionLine(line, name);
        if (!out.Write(mine ? std::string_view(replacement) : line)) {
            KIVO_LOG(LOG_ERR, "write file fail! (%s)", strerror(errno));
            return -1;
        }
    }
    // The loop also ends when reading fails. Without this check a list read only in part would
    // replace the full one.
    if (lines.Failed()) {
        KIVO_LOG(LOG_ERR, "parse error! (%s)", SZF_PHP_EXTENSION);
        return -1;
    }
    if (out.Commit() != 0) {
        KIVO_LOG(LOG_ERR, "rename error! (%s)", strerror(errno));
        return -1;
    }
    return 0;
}

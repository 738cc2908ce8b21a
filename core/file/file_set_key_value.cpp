/*
 * Sets one key in a key=value file by streaming the old lines into a replacement. The first line
 * that carries the key is rewritten with the new value, and a key that no line carries is
 * appended. EditFile does the opening and the final rename around the lambda, whose 1 commits the
 * new file and whose -1 drops it.
 */
#include <cstring>

#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue,
                                     const char *szFormat)
{
    if (!szFile || !CheckPair(szKey, szValue) || KVLIBCFileCheckFormat(szFormat) != 1)
        return -1;
    // A new file goes through the same rename, so no reader sees it half written.
    return EditFile(szFile, ERR_WRITE_FAILED, [&](Rewriter& rw) {
        const std::string_view key(szKey);
        const char *szMid = std::strstr(szFormat ? szFormat : SZ_KVLIBC_FILE_PAIR_FORMAT, "%s");
        // "%s = %s\n" has a blank right after the first conversion, so this is true; "%s=%s\n" has
        // "=" there, so it is false.
        const bool blankBeforeSeparator = szMid && (szMid[2] == ' ' || szMid[2] == '\t');
        bool replaced = false;
        bool endsWithNewline = true;
        if (rw.Existed()) {
            LineReader& lines = rw.Lines();
            std::string_view line;
            while (lines.Next(line)) {
                if (!LineHasKey(line, key)) {
                    if (!rw.Write(line))
                        return -1;
                    endsWithNewline = EndsWithNewline(line);
                    continue;
                }
                // Later lines with the same key are not written: k=1, k=2 set to 3 leaves a single
                // k=3.
                if (!replaced) {
                    // The key keeps its spelling and the blanks around it.
                    const KeyField f = SplitKeyField(line);
                    std::string_view asWritten = f.keyEnd == std::string_view::npos
                                                     ? WithoutLineEnd(line)
                                                     : line.substr(0, f.keyEnd);
                    // A format with its own blank before "=" would add one
                    // more on every rewrite.
                    if (blankBeforeSeparator)
                        asWritten = asWritten.substr(0, asWritten.find_last_not_of(" \t") + 1);
                    if (!WritePair(rw.Out(), szFormat, asWritten, szValue))
                        return -1;
                    replaced = true;
                }
                endsWithNewline = true;
            }
        }
        // Without the extra line end, appending b=2 after an unterminated a=1 would give a=1b=2.
        if (!replaced && ((!endsWithNewline && !rw.Write("\n")) ||
                          !WritePair(rw.Out(), szFormat, key, szValue)))
            return -1;
        return 1;
    });
}

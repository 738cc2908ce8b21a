// What the file operations share: the line reader, the key field of a line,
// the checks every writer makes, and opening the file that a rewrite replaces.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/line_reader.h"
#include "kivo_cxx/no_throw.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace kivo::core::file {

using kivo::LineReader;

inline bool IsComment(std::string_view line)
{
    return !line.empty() && (line[0] == '#' || line[0] == ';');
}

inline bool EndsWithNewline(std::string_view line)
{
    return !line.empty() && line.back() == '\n';
}

inline std::string_view WithoutLineEnd(std::string_view line)
{
    if (EndsWithNewline(line))
        line.remove_suffix(1);
    return line;
}

// The text as KVLIBCStrTrimSpace leaves it: blanks off both ends, then one
// enclosing pair of double quotes.
std::string Trimmed(std::string_view text);

// The one rule for section headers, for readers and writers alike: "[" first,
// and the last character that is not white space is a "]" of its own.
bool IsHeader(std::string_view line);
// The header of that section: "[" name "]" and nothing but white space after.
bool IsHeaderOf(std::string_view line, std::string_view name);

// The line match of the line operations and directory listings: comment
// lines never match; then prefix (KVLIBC_FILE_LINE_PREFIX), suffix of the line
// without its line end (KVLIBC_FILE_LINE_SUFFIX) or anywhere, optionally
// without regard to case. false also when upper-casing fails.
bool LineMatches(std::string_view line, std::string_view text, int flags);

class Rewriter;
// Number (from 1) of the first matching line of the old file, or the last
// with KVLIBC_FILE_LINE_LAST; 0 when none; -1 with the error recorded when
// it cannot be read. The old file is rewound afterwards.
long FindLine(Rewriter& rw, const char* szMatch, int flags);

// Key field of a line split at the characters of seps: the first non-empty
// field. keyEnd is the offset of the separator that ends it (npos when none).
struct KeyField {
    std::string_view raw;  // untrimmed
    size_t keyEnd = std::string_view::npos;
};
KeyField SplitKeyField(std::string_view line, std::string_view seps = "=");

// Value of a key=value line: what follows the separator ending the key
// field, trimmed; empty when there is no separator.
std::string ValueOf(std::string_view line, const KeyField& f);

// True when the line is no comment and its key field trims to key.
bool LineHasKey(std::string_view line, std::string_view key);

// Checks of every writer, so that no key, value, section name or line can
// add lines, keys or sections to a file that start-up scripts read. Each
// records 0x0D00 when it refuses.
bool HasLineBreak(std::string_view text);
bool CheckText(const char* sz);                    // no CR, no LF
bool CheckPair(const char* szKey, const char* szValue);  // a key that reads back as itself
bool CheckHashPairs(PKVLIBSZHASH pHash);          // every live pair of the hash

// A pair format is "%s", "=", "%s", line end, in that order, with exactly two
// conversions (both %s) and nothing else printf interprets; its only line end
// is its last character. NULL stands for the default "%s=%s\n".
bool ValidPairFormat(const char* szFormat);
inline const char* FormatOrDefault(const char* szFormat)
{
    return szFormat ? szFormat : SZ_KVLIBC_FILE_PAIR_FORMAT;
}
// Writes one pair with a format that passed ValidPairFormat; false with
// 0x0B00 when the write fails.
bool WritePair(FILE* fp, const char* szFormat, std::string_view key, std::string_view value);

using kivo::BlockOwner;
using SzList = BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;
using SzHash = BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree>;

// Sets every pair of the file (szSection NULL) or of the first section of
// that name into *ppHash: lines split at their first "=", both sides trimmed,
// comments skipped. The hash's item count, or -1 with the error recorded.
int ReadPairs(const char* szFile, const char* szSection, PKVLIBSZHASH* ppHash);

// Reads one section into a new hash of 1024 bytes: its item count (0 when
// the section is absent or has no pairs), or -1.
int ReadSection(const char* szFile, const char* szSection, SzHash& section);

// Opens a file for reading and stats it; refuses a directory. 0 opened, -1
// failed (0x0900, 0x2700 recorded). With missingOk a file that does not exist
// returns 1 without a code and leaves fp empty.
int OpenExisting(const char* szPath, UniqueFile& fp, struct stat& st, bool missingOk = false);

// Opens a file for reading; an empty owner (error recorded) on failure.
UniqueFile OpenForRead(const char* szPath);

// Mode of a newly created file: 0666 less the umask.
mode_t CreateMode();

// A new list of cb bytes; NULL with 0x0200 recorded.
PKVLIBSZLIST NewList(int cb);

// The old file and its replacement. Open reads the old file's owner, group
// and mode for the new one; the old file changes only when Finish renames.
class Rewriter {
public:
    enum Missing { kRefuse, kCreate };
    // 0, or -1 with the error recorded. With kCreate a missing file is no
    // error: Existed() is then false and the new file gets `like` (or the
    // creation mode and owner when like is NULL).
    int Open(const char* szPath, Missing missing = kRefuse, const struct stat* like = nullptr);
    bool Existed() const { return static_cast<bool>(in_); }
    FILE* Out() const { return out_.Stream(); }
    // The lines of the old file, from where the last Rewind left it.
    LineReader& Lines();
    void Rewind();
    bool Write(std::string_view bytes) { return out_.Write(bytes); }
    bool ReadFailed() const { return in_ && (ferror(in_.get()) || (lines_ && lines_->Failed())); }
    // Checks that the old file was read to its end (else records readError,
    // or why the line reader stopped) and renames the new file over it. 0 or -1.
    int Finish(int readError);
    // Leaves the old file as it was.
    void Discard() { out_.Abandon(); }

private:
    std::unique_ptr<char[]> inBuf_;  // declared first: outlives the stream using it
    UniqueFile in_;
    std::optional<LineReader> lines_;  // reads in_: declared after it
    FileRewrite out_;
};

// Copies the old file into the new one with szNewLine (and a line end) put
// before line number pos (from 1), or after all lines when pos is past the
// last; a last line without a line end gets one first. With replace the line
// at pos is left out; szNewLine NULL then deletes it.
bool CopyWithLineAt(Rewriter& rw, long pos, const char* szNewLine, bool replace);

// The frame of the editors that rewrite a file in one pass and create it when
// it is missing: edit(rw) copies the old file (rw.Existed()) with its change
// into rw and returns 1; 0 leaves the old file as it is; -1 is a failure.
// The old file is read to its end or readError is recorded.
template <typename F>
int EditFile(const char* szFile, int readError, F&& edit);

using kivo::NoThrow;

// each(line) called for every line of a file (a negative answer stops it
// with -1), a read that stopped early recorded. 0 or -1.
template <typename Each>
int EachLineOf(const char* szFile, Each&& each)
{
    kivo::UniqueFile in = OpenForRead(szFile);
    if (!in)
        return -1;
    return NoThrow([&] {
        LineReader lines(in.get());
        std::string_view line;
        while (lines.Next(line))
            if (each(line) < 0)
                return -1;
        if (lines.Failed()) {
            lines.RecordFailure(ERR_READ_FAILED);
            return -1;
        }
        return 0;
    });
}

// The frame of the readers that fill a list from a file's lines: the
// arguments checked, then EachLineOf. 0 or -1.
template <typename Each>
int ReadLinesInto(const char* szFile, PKVLIBSZLIST* ppList, Each&& each)
{
    if (!szFile || !ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return EachLineOf(szFile, each);
}

// Rewrites an existing file line by line: edit(rw, line) writes whatever
// stands for the line and returns the changes it made, or -1. When nothing
// changed the file is left as it was, 0x2000 is recorded and 0 returned; else
// the number of changes, or -1 (readError when reading stopped early).
template <typename Edit>
int EditLines(const char* szFile, int readError, Edit&& edit)
{
    return NoThrow([&] {
        Rewriter rw;
        if (rw.Open(szFile) != 0)
            return -1;
        LineReader& lines = rw.Lines();
        int changes = 0;
        std::string_view line;
        while (lines.Next(line)) {
            const int r = edit(rw, line);
            if (r < 0)
                return -1;
            changes += r;
        }
        if (changes == 0 && !rw.ReadFailed()) {
            rw.Discard();
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            return 0;
        }
        return rw.Finish(readError) == 0 ? changes : -1;
    });
}

template <typename F>
int EditFile(const char* szFile, int readError, F&& edit)
{
    return NoThrow([&] {
        Rewriter rw;
        if (rw.Open(szFile, Rewriter::kCreate) != 0)
            return -1;
        const int r = edit(rw);
        if (r <= 0) {
            rw.Discard();
            return r;
        }
        return rw.Finish(readError) == 0 ? 1 : -1;
    });
}

}  // namespace kivo::core::file
